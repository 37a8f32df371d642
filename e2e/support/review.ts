import { expect, type Page, type Request } from '@playwright/test';
import { textPdf } from '../../client/test/pdfFixture';
import { callServiceAs } from './demo';
import type { ConfirmRequest } from '../../client/invoices/model/reviewModel';
import type { ReceivedInvoice } from '../../client/invoices/model/receivedInvoice';

/** The review tests act as the demo tenant's administrator, who sees every unit. */
export const admin = 'tenant.admin';

export interface Unit {
  aggregate_id: string;
  name: string;
}

/** A business unit of the demo tenant whose documents are exported by the service, not into a folder; `processing` adds to its processing configuration. */
export async function createUnit(name: string, documentTypeName?: string, processing: Record<string, unknown> = {}): Promise<Unit> {
  const answer = await callServiceAs(admin, 'POST', 'business-units', {
    name,
    integration_type: 'ESLOG',
    integration_configuration: {
      export_configuration: { name: 'ApiExportConfigurationDto', export_eslog_envelope: false },
      processing_configuration: { name: 'ProcessingConfigurationDto', processing_flow: 'REVIEW_REQUIRED', ...(documentTypeName ? { document_type_name: documentTypeName } : {}), ...processing },
    },
  });
  expect(answer.status, await answer.clone().text()).toBe(201);
  return (await answer.json()) as Unit;
}

export function invoiceLines(number: string, supplier = { name: 'Dobavitelj d.o.o.', vatId: 'SI11223359' }, net = '100,00', vat = '22,00', total = '122,00'): string[] {
  return [
    supplier.name,
    'Trzaska cesta 20, 1000 Ljubljana',
    `ID za DDV: ${supplier.vatId}`,
    '',
    'Kupec: Demo d.o.o., Slovenska cesta 1, 1000 Ljubljana',
    'ID za DDV kupca: SI12345679',
    '',
    `RACUN st. ${number}`,
    'Datum racuna: 03.03.2025',
    'Datum opravljene storitve: 28.02.2025',
    'Rok placila: 02.04.2025',
    '',
    `Pisarniski material                 ${net} EUR`,
    '',
    `Osnova za DDV 22 %: ${net} EUR`,
    `DDV 22 %: ${vat} EUR`,
    `Za placilo: ${total} EUR`,
  ];
}

/** Submits a text PDF to `unit` and waits until extraction has put it on the review list. */
export async function submitted(unit: Unit, fileName: string, lines: string[]): Promise<ReceivedInvoice> {
  const answer = await callServiceAs(admin, 'POST', 'v1/process-invoice', {
    base64file: Buffer.from(textPdf(lines)).toString('base64'),
    file_name: fileName,
    business_unit_id: unit.aggregate_id,
  });
  expect(answer.status, await answer.clone().text()).toBe(201);
  const { aggregate_id: id } = (await answer.json()) as { aggregate_id: string };
  let record: ReceivedInvoice | null = null;
  await expect(async () => {
    record = await invoiceRecord(id);
    expect(record.status).toBe('WAITING_REVIEW');
  }).toPass({ timeout: 60_000 });
  return record!;
}

export async function invoiceRecord(id: string): Promise<ReceivedInvoice> {
  return (await (await callServiceAs(admin, 'GET', `received-invoices/${id}?put_in_review=false`)).json()) as ReceivedInvoice;
}

export async function openDocument(page: Page, id: string): Promise<void> {
  await page.goto(`/dashboard/${id}`);
  await expect(page.getByTestId('pdf-viewer-area').locator('canvas')).toHaveCount(1, { timeout: 15_000 });
  await expect(page.getByTestId('details-tab')).toBeVisible();
}

/** The confirm requests the page sends from now on. */
export function confirmRequests(page: Page): ConfirmRequest[] {
  const sent: ConfirmRequest[] = [];
  page.on('request', (request: Request) => {
    if (request.method() === 'POST' && request.url().endsWith('/confirm')) sent.push(request.postDataJSON() as ConfirmRequest);
  });
  return sent;
}

export const fieldInput = (page: Page, key: string) => page.locator(`[data-field-key="${key}"] input:not([type="hidden"])`).first();
