import { serviceApi } from '../core/api/serviceApi';
import type { ConfirmRequest } from './model/reviewModel';
import type { ExportData, InvoiceEvent, InvoicePage, InvoiceStatus, ReceivedInvoice } from './model/receivedInvoice';

const invoicePath = (id: string, action = '') => `received-invoices/${encodeURIComponent(id)}${action ? `/${action}` : ''}`;

export const fetchInvoice = (id: string, putInReview: boolean) =>
  serviceApi.get<ReceivedInvoice>(invoicePath(id), { params: { put_in_review: putInReview } });
export const postConfirm = (id: string, request: ConfirmRequest) => serviceApi.post<void>(invoicePath(id, 'confirm'), request);
export const postReject = (id: string) => serviceApi.post<void>(invoicePath(id, 'reject'));
export const postPutToWaitingReview = (id: string) => serviceApi.post<void>(invoicePath(id, 'put-to-waiting-review'));
export const postRetryExtraction = (id: string) => serviceApi.post<void>(invoicePath(id, 'retry-extraction'));
export const postReexport = (id: string) => serviceApi.post<void>(invoicePath(id, 'reexport'));
export const postBadModel = (id: string) => serviceApi.post<void>(invoicePath(id, 'bad-model'));
export const fetchExportData = (id: string, putInExport = true) =>
  serviceApi.get<ExportData>(invoicePath(id, 'export-data'), { params: { put_in_export: putInExport } });
export const patchStatus = (id: string, status: InvoiceStatus) => serviceApi.patch<void>(invoicePath(id, 'status'), { status });
/** Invoices waiting for export, by the `aggregate_id` of their business unit. */
export const fetchWaitingExport = () => serviceApi.get<Record<string, ReceivedInvoice[]>>('tenant/waiting-export');
export const fetchEvents = (aggregateId: string, limit = 20) =>
  serviceApi.get<{ results: InvoiceEvent[] }>('events', { params: { aggregate_id: aggregateId, limit } });

export interface PageQuery {
  limit: number;
  start_key?: string | null;
}

export const fetchWaitingReview = (businessUnitId: string, query: PageQuery, signal?: AbortSignal) =>
  serviceApi.get<InvoicePage>(`business-units/${encodeURIComponent(businessUnitId)}/waiting-review`, {
    params: { limit: query.limit, ...(query.start_key ? { start_key: query.start_key } : {}) },
    signal,
  });

/**
 * Bytes read and encoded at a time: a multiple of 3, so the pieces' Base64 texts join into the
 * whole file's, and small enough that no piece holds the page up (a 35 MiB file read in one go
 * blocked the main thread for over half a second).
 */
export const base64PieceBytes = 3 * 128 * 1024;

function readAsDataUrl(piece: Blob, fileName: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${fileName}`));
    reader.readAsDataURL(piece);
  });
}

/**
 * The submission's JSON body as a Blob, the file going in as standard Base64 piece by piece: the
 * page never holds the whole Base64 text, and no JSON.stringify copies it (Base64 needs no
 * escaping; the other members are stringified on their own).
 */
export async function submissionBody(fileMember: string, file: File, businessUnitId: string, pieceBytes = base64PieceBytes): Promise<Blob> {
  let body = new Blob([`{${JSON.stringify(fileMember)}:"`]);
  for (let start = 0; start < file.size; start += pieceBytes) {
    const dataUrl = await readAsDataUrl(file.slice(start, start + pieceBytes), file.name);
    body = new Blob([body, dataUrl.slice(dataUrl.indexOf(',') + 1)]);
  }
  return new Blob([body, `","file_name":${JSON.stringify(file.name)},"business_unit_id":${JSON.stringify(businessUnitId)}}`], {
    type: 'application/json',
  });
}

export interface SubmitOptions {
  /** One key for every attempt of one file: the service answers a repeat with its first result. */
  idempotencyKey?: string;
}

async function submit(path: string, fileMember: string, file: File, businessUnitId: string, options: SubmitOptions): Promise<void> {
  const body = await submissionBody(fileMember, file, businessUnitId);
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (options.idempotencyKey) headers['Idempotency-Key'] = options.idempotencyKey;
  await serviceApi.post<unknown>(path, body, { headers });
}

export const submitInvoice = (file: File, businessUnitId: string, options: SubmitOptions = {}) =>
  submit('/v1/process-invoice', 'base64file', file, businessUnitId, options);
export const submitBatchDocument = (file: File, businessUnitId: string, options: SubmitOptions = {}) =>
  submit('/v1/batch/process-document', 'file', file, businessUnitId, options);
