import { beforeAll, describe, expect, it } from 'vitest';
import { ApiError } from '../core/api/apiError';
import { useInvoiceStore } from './invoiceStore';
import { fetchWaitingReview } from './invoiceService';
import { getBusinessUnits, getMyTenant } from '../core/organisation/organisationService';
import { serviceApi } from '../core/api/serviceApi';
import { forgetRecordedRequests, recordedRequests, signInAs } from '../test/demoSession';
import { textPdf } from '../test/pdfFixture';
import type { InvoicePage } from './model/receivedInvoice';

let unitId = '';
let tenantId = '';
let waitingId = '';

beforeAll(async () => {
  await signInAs('bu.user');
  tenantId = (await getMyTenant()).aggregate_id;
  const units = (await getBusinessUnits()).results;
  unitId = units.find((unit) => unit.integration_type === 'ESLOG')!.aggregate_id;
  const page = await fetchWaitingReview(unitId, { limit: 30 });
  waitingId = page.results.find((record) => record.status === 'WAITING_REVIEW')!.aggregate_id;
});

function codeOf(error: unknown): unknown[] {
  return error instanceof ApiError ? [error.status, error.code] : [error];
}

describe('the review lock through the store', () => {
  it('locks for a reviewer, refuses a second one, lets a read-only user in and takes the lock back', { timeout: 30000 }, async () => {
    await signInAs('bu.user');
    const model = await useInvoiceStore().getInvoice(waitingId, tenantId);
    expect(model.invoice.status).toBe('IN_REVIEW');
    expect(Object.keys(model.invoiceInputs).length).toBeGreaterThan(0);

    await signInAs('bu.admin');
    const refused = await useInvoiceStore().getInvoice(waitingId, tenantId).catch((error: unknown) => error);
    expect(codeOf(refused)).toEqual([409, 'INVOICE_ALREADY_IN_REVIEW']);

    await signInAs('bu.readonly');
    expect((await useInvoiceStore().getInvoice(waitingId, tenantId, false)).invoice.status).toBe('IN_REVIEW');

    await signInAs('bu.user');
    await useInvoiceStore().moveInvoiceToWR(waitingId);
    await signInAs('bu.admin');
    expect((await useInvoiceStore().getInvoice(waitingId, tenantId)).invoice.status).toBe('IN_REVIEW');
    await useInvoiceStore().moveInvoiceToWR(waitingId);
  });

  it('passes the refusal of an unknown invoice on unchanged', async () => {
    await signInAs('bu.user');
    const error = await useInvoiceStore().getInvoice('00000000-0000-4000-8000-000000000000', tenantId).catch((e: unknown) => e);
    expect(codeOf(error)[0]).toBe(404);
  });
});

describe('submitting files through the store', () => {
  const pdf = (name: string) => new File([textPdf(['RACUN st. 2026-17', 'Znesek za placilo 122,00 EUR'])], name, { type: 'application/pdf' });
  const storedUnder = async (name: string) =>
    (await serviceApi.get<InvoicePage>('received-invoices', { params: { file_name: name, limit: 30 } })).results.filter(
      (record) => record.s3_location?.original_file_name === name,
    );

  it('makes one document for two attempts that carry one key', async () => {
    await signInAs('bu.user');
    const store = useInvoiceStore();
    const name = `idempotent-${crypto.randomUUID()}.pdf`;
    const key = crypto.randomUUID();
    await store.processInvoiceFile(pdf(name), unitId, { idempotencyKey: key });
    await store.processInvoiceFile(pdf(name), unitId, { idempotencyKey: key });
    expect(await storedUnder(name)).toHaveLength(1);
  });

  it('sends the batch form only with a business unit', async () => {
    await signInAs('bu.user');
    const store = useInvoiceStore();
    await forgetRecordedRequests();
    await store.processBatchDocumentFile(pdf('batch.pdf'), '');
    expect((await recordedRequests()).filter((request) => request.path.includes('process-document'))).toEqual([]);
  });
});
