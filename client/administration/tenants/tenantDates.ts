import { dayjs } from '../../core/i18n/dates';

/** Short date, comma, time; "N/A" when the record has no such time. */
export function tenantTime(value: string | null | undefined, withSeconds = false): string {
  if (!value) return 'N/A';
  const time = dayjs(value);
  return time.isValid() ? time.format(withSeconds ? 'L, LTS' : 'L, LT') : 'N/A';
}
