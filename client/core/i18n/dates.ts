import dayjs from 'dayjs';
import 'dayjs/locale/sl';
import customParseFormat from 'dayjs/plugin/customParseFormat';
import localizedFormat from 'dayjs/plugin/localizedFormat';

// Strict parsing for typed dates, and the short format "L" that reads "DD.MM.YYYY" in Slovenian.
dayjs.extend(customParseFormat);
dayjs.extend(localizedFormat);
dayjs.locale('sl');

export { dayjs };
