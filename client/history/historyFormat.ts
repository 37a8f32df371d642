import { numberFormattingLocale } from '../core/components/inputs/numberMask';
import { dayjs } from '../core/i18n/dates';
import type { FieldValue, ReceivedInvoice } from '../invoices';

/** A UTC time of the service in local time, as "DD.MM.YYYY HH:mm:ss". */
export function localDateTime(utc: string | null | undefined): string {
  if (!utc) return '';
  const time = dayjs(/[zZ]|[+-]\d\d:?\d\d$/.test(utc) ? utc : `${utc}Z`);
  return time.isValid() ? time.format('DD.MM.YYYY HH:mm:ss') : utc;
}

function fieldValue(value: string, dataType: string | undefined, locale: string): string {
  if (dataType === 'DATE') {
    const date = dayjs(value, 'YYYY-MM-DD', true);
    return date.isValid() ? date.format('DD.MM.YYYY') : value;
  }
  if (dataType === 'NUMBER') {
    const number = Number(value);
    return Number.isFinite(number) ? new Intl.NumberFormat(numberFormattingLocale(locale), { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(number) : value;
  }
  return value;
}

/** A field of the confirmed data: the confirm request names its list `value`, extraction names it `values`. */
interface ConfirmedField {
  name: string;
  data_type?: string;
  value?: FieldValue[] | null;
  values?: FieldValue[] | null;
}

export interface ConfirmedRow {
  name: string;
  /** The values joined by ", "; empty when there is none. */
  text: string;
}

/** The confirmed data as the invoice dialog lists them, each value shown by the kind extraction found. */
export function confirmedRows(invoice: ReceivedInvoice, locale: string): ConfirmedRow[] {
  const kinds = new Map((invoice.received_details?.fields ?? []).map((field) => [field.name, field.data_type]));
  const fields = (invoice.details?.fields ?? []) as ConfirmedField[];
  return fields.map((field) => ({
    name: field.name,
    text: (field.value ?? field.values ?? [])
      .map((value) => value?.value)
      .filter((value): value is string => value !== null && value !== undefined && value !== '')
      .map((value) => fieldValue(value, field.data_type ?? kinds.get(field.name), locale))
      .join(', '),
  }));
}
