import { serviceApi } from '../core/api/serviceApi';
import type { InvoicePage } from '../invoices';

/** A page of every received invoice of the tenant, newest first unless the query says otherwise. */
export const fetchHistoryPage = (query: Record<string, unknown>, signal?: AbortSignal) => serviceApi.get<InvoicePage>('received-invoices', { params: query, signal });
