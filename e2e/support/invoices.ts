import { randomUUID } from 'node:crypto';
import { expect } from '@playwright/test';
import { callServiceAs } from './demo';
import { folderUnitRecord } from '../../client/test/folderUnit';
import { textPdfDocument } from './documents';

export interface InvoiceRecord {
  aggregate_id: string;
  business_unit_id: string;
  status: string;
  s3_location?: { original_file_name?: string };
  received_details?: { fields?: { name: string; values: unknown[] }[]; line_items?: unknown[] };
}

async function json<T>(answer: Promise<Response>): Promise<T> {
  const response = await answer;
  if (!response.ok) throw new Error(`${response.status} ${await response.text()}`);
  return (response.status === 204 ? undefined : await response.json()) as T;
}

/** A business unit that exports into `folderPath`, made by `user` (a unit administrator or more). */
export async function createFolderUnit(user: string, flow: 'DIRECT_EXPORT' | 'REVIEW_REQUIRED', folderPath: string): Promise<{ id: string; name: string }> {
  const name = `Izvoz ${randomUUID().slice(0, 8)}`;
  const unit = await json<{ aggregate_id: string }>(
    callServiceAs(user, 'POST', 'business-units', folderUnitRecord(name, flow, folderPath)),
  );
  return { id: unit.aggregate_id, name };
}

export async function unitInvoices(user: string, unitId: string): Promise<InvoiceRecord[]> {
  return (await json<{ results: InvoiceRecord[] }>(callServiceAs(user, 'GET', `received-invoices?business_unit_id=${unitId}&limit=500&sort_ascending=true`))).results;
}

/** Submits one text PDF per name and waits until every document of the unit is in `status`. */
export async function submittedInvoices(user: string, unitId: string, names: string[], status: string): Promise<InvoiceRecord[]> {
  for (const [index, name] of names.entries()) {
    const document = textPdfDocument(name, `${Date.now().toString(36)}-${index}`);
    await json(callServiceAs(user, 'POST', 'v1/process-invoice', { base64file: document.buffer.toString('base64'), file_name: name, business_unit_id: unitId }));
  }
  let invoices: InvoiceRecord[] = [];
  await expect(async () => {
    invoices = await unitInvoices(user, unitId);
    expect(invoices.filter((invoice) => names.includes(invoice.s3_location?.original_file_name ?? '')).map((invoice) => invoice.status)).toEqual(names.map(() => status));
  }).toPass({ timeout: 120_000 });
  return invoices.filter((invoice) => names.includes(invoice.s3_location?.original_file_name ?? ''));
}

/** Confirms a document waiting for review as `user` would in the review, with the data as extracted. */
export async function confirmAsExtracted(user: string, invoiceId: string): Promise<void> {
  const record = await json<InvoiceRecord>(callServiceAs(user, 'GET', `received-invoices/${invoiceId}?put_in_review=true`));
  await json(
    callServiceAs(user, 'POST', `received-invoices/${invoiceId}/confirm`, {
      received_invoice_id: invoiceId,
      details: {
        fields: (record.received_details?.fields ?? []).map((field) => ({ name: field.name, value: field.values })),
        vat_rates: [],
        line_items: [],
      },
      is_proforma: false,
      merge_attachments: [],
      minimax_customer_id: null,
      ignore_duplicate_check: true,
    }),
  );
}

export async function statusOf(user: string, invoiceId: string): Promise<string> {
  return (await json<InvoiceRecord>(callServiceAs(user, 'GET', `received-invoices/${invoiceId}?put_in_review=false`))).status;
}
