import { dayjs } from '../core/i18n/dates';
import { serviceDateFormat } from '../core/validation/rules';

export type Period = 'current_month' | 'previous_month';

export interface DateRange {
  /** "YYYY-MM-DD", the first and the last day. */
  from: string;
  to: string;
}

/** The current month up to today, or the whole previous month, as seen on `today`. */
export function periodRange(period: Period, today: Date = new Date()): DateRange {
  const day = dayjs(today);
  if (period === 'current_month') return { from: day.startOf('month').format(serviceDateFormat), to: day.format(serviceDateFormat) };
  const previous = day.subtract(1, 'month');
  return { from: previous.startOf('month').format(serviceDateFormat), to: previous.endOf('month').format(serviceDateFormat) };
}
