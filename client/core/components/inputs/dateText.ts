import { dayjs } from '../../i18n/dates';
import { logger } from '../../logger';
import { dateFormat, serviceDateFormat } from '../../validation/rules';

// Tried in this order: the Slovenian way first, then the service's, then the American one.
const typedFormats = [dateFormat, serviceDateFormat, 'MM/DD/YYYY'];

/** A service date as the user reads it; anything else (a half-typed or wrong date) as stored. */
export function shownDate(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  const date = dayjs(text, serviceDateFormat, true);
  return date.isValid() ? date.format(dateFormat) : text;
}

function addDays(typed: string, referenceDate: string): dayjs.Dayjs {
  const days = Number.parseInt(typed.slice(1), 10);
  const result = dayjs(referenceDate, serviceDateFormat, true).add(days, 'day');
  if (!result.isValid()) logger.info({ reference_date: referenceDate, typed }, 'Error while adding days');
  return result;
}

/**
 * What a typed date is stored as: "YYYY-MM-DD" when it reads as a date, otherwise the text as
 * typed, which the `dmy_date` rule then rejects. "+N" counts N days from the reference date.
 */
export function storedDate(typed: string, referenceDate?: string): string {
  if (typed === '') return typed;
  let date = dayjs(typed, typedFormats, true);
  const trimmed = typed.trim();
  if (referenceDate && trimmed.startsWith('+') && trimmed.length > 1) date = addDays(trimmed, referenceDate);
  if (typed.length === 8 && !typed.includes('.')) date = dayjs(typed, 'DDMMYYYY', true);
  return date.isValid() ? date.format(serviceDateFormat) : typed;
}
