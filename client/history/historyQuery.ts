import { dayjs } from '../core/i18n/dates';
import type { InvoiceStatus } from '../invoices';

/** The filter form: every field may stay empty; dates as typed, "DD.MM.YYYY". */
export interface HistoryFilter {
  businessUnitId: string | null;
  status: InvoiceStatus | null;
  createdDateFrom: string | null;
  createdDateTo: string | null;
}

export const searchFields = ['file_name', 'supplier_name', 'supplier_vat_id', 'document_id_number'] as const;
export type SearchField = (typeof searchFields)[number];

export interface HistorySearch {
  field: SearchField;
  text: string;
}

export const emptyFilter = (): HistoryFilter => ({ businessUnitId: null, status: null, createdDateFrom: null, createdDateTo: null });

function serviceDate(typed: string | null): string | undefined {
  const date = dayjs(typed ?? '', 'DD.MM.YYYY', true);
  return date.isValid() ? date.format('YYYY-MM-DD') : undefined;
}

/** The list request's parameters for a filter and, when its text is not empty, a search. */
export function historyQuery(filter: HistoryFilter, search?: HistorySearch | null): Record<string, string | boolean> {
  const from = serviceDate(filter.createdDateFrom);
  const to = serviceDate(filter.createdDateTo);
  const text = search?.text.trim();
  return {
    sort_ascending: false,
    ...(filter.status ? { status: filter.status } : {}),
    ...(filter.businessUnitId ? { business_unit_id: filter.businessUnitId } : {}),
    ...(from ? { from_date: from } : {}),
    ...(to ? { to_date: to } : {}),
    ...(search && text ? { [search.field]: text } : {}),
  };
}
