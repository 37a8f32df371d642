import dayjs from 'dayjs';
import 'dayjs/locale/sl';
import customParseFormat from 'dayjs/plugin/customParseFormat';
import localizedFormat from 'dayjs/plugin/localizedFormat';

// Strict parsing for typed dates, and the short format "L" that reads "DD.MM.YYYY" in Slovenian.
dayjs.extend(customParseFormat);
dayjs.extend(localizedFormat);
dayjs.locale('sl');

export { dayjs };

/** A service time stamp, which is UTC with or without its zone, in local time: short date, comma, time with seconds. */
export function localDateTime(utc: string | null | undefined): string {
  if (!utc) return '-';
  const text = utc.replace(' ', 'T');
  const moment = dayjs(/[zZ]|[+-]\d\d:?\d\d$/.test(text) ? text : `${text}Z`);
  return moment.isValid() ? moment.format('L, LTS') : '-';
}
