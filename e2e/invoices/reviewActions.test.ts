import { expect, test, type Page } from '@playwright/test';
import { callServiceAs, either, signedInPage } from '../support/demo';
import { admin, confirmRequests, createUnit, fieldInput, invoiceLines, invoiceRecord, openDocument, submitted, type Unit } from '../support/review';
import type { FieldValue, TextBlock } from '../../client/invoices/model/receivedInvoice';

const run = Date.now().toString(36);

const slAmount = (value: number) => new Intl.NumberFormat('de-DE', { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(value);

/** Where a box of the 300-dpi page lands on the screen, the page fitted into the preview area. */
async function screenPoint(page: Page, box: Pick<FieldValue, 'x' | 'y' | 'width' | 'height'>): Promise<{ x: number; y: number }> {
  const area = (await page.getByTestId('pdf-viewer-area').boundingBox())!;
  const image = { width: 2480, height: 3508 };
  const scale = area.width / area.height > image.width / image.height ? area.height / image.height : area.width / image.width;
  const left = (area.width - image.width * scale) / 2;
  return { x: area.x + left + (box.x + box.width / 2) * scale, y: area.y + (box.y + box.height / 2) * scale };
}

const overlaps = (a: Pick<FieldValue, 'x' | 'y' | 'width' | 'height'>, b: Pick<FieldValue, 'x' | 'y' | 'width' | 'height'>) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test.describe('reviewing and confirming a document', () => {
  test.setTimeout(180_000);
  let eslogUnit: Unit;
  let genericUnit: Unit;

  test.beforeAll(async () => {
    eslogUnit = await createUnit(`Pregled e-SLOG ${run}`, 'invoice-morva-eslog-production');
    genericUnit = await createUnit(`Pregled ${run}`, undefined, { check_unique_invoices: true });
  });

  test('a click on the page fills the focused amount, VAT rows set the totals, and the confirmed document leaves the list', async ({ browser }) => {
    const record = await submitted(eslogUnit, `vat-${run}.pdf`, invoiceLines(`V-${run}`));
    const page = await signedInPage(browser, admin, { viewport: { width: 1600, height: 1000 } });
    const sent = confirmRequests(page);
    await openDocument(page, record.aggregate_id);

    // A text block with a number that no field's box covers: only the block itself can give it.
    const located = (record.received_details?.fields ?? []).flatMap((field) => field.values).filter((value) => value.page_number === 0 && value.x >= 0);
    const blocks = (Array.isArray(record.text_blocks) ? record.text_blocks : Object.values(record.text_blocks ?? {})) as TextBlock[];
    const block = blocks.find((candidate) => candidate.page_number === 1 && typeof candidate.parsed_values?.number === 'number' && !located.some((value) => overlaps(value, candidate)));
    expect(block, 'a text block with a number outside every field box').toBeTruthy();

    await fieldInput(page, 'total_amount').click();
    await page.waitForTimeout(400);
    const point = await screenPoint(page, block!);
    await page.mouse.click(point.x, point.y);
    await expect(fieldInput(page, 'total_amount')).toHaveValue(slAmount(block!.parsed_values!.number!));
    await expect(fieldInput(page, 'total_amount')).toBeFocused();

    // A date block gives its date in the short form; it is clicked where no field's box covers it.
    const dateBlock = blocks.find((candidate) => candidate.page_number === 1 && candidate.parsed_values?.date === '2025-02-28');
    expect(dateBlock, 'the service date as a text block').toBeTruthy();
    await fieldInput(page, 'invoice_date').click();
    await page.waitForTimeout(400);
    const datePoint = await screenPoint(page, { ...dateBlock!, width: 20 });
    await page.mouse.click(datePoint.x, datePoint.y);
    await expect(fieldInput(page, 'invoice_date')).toHaveValue('28.02.2025');

    // A corrected number and a changed VAT row.
    await fieldInput(page, 'invoice_number').fill(`V-${run}-popravek`);
    const row = page.locator('[data-testid^="vat-card-"]').first();
    await row.getByTestId('vat-percentage').locator('input').fill('22');
    await row.getByTestId('vat-net').locator('input').fill('200');
    await expect(row.getByTestId('vat-vat').locator('input')).toHaveValue('44,00');
    await expect(fieldInput(page, 'net_amount')).toHaveValue('200,00');
    await expect(fieldInput(page, 'vat_amount')).toHaveValue('44,00');
    await expect(fieldInput(page, 'total_amount')).toHaveValue('244,00');
    await page.getByTestId('vat-add').click();
    await page.locator('[data-testid^="vat-card-"]').nth(1).getByTestId('vat-net').locator('input').fill('0,10');
    await expect(fieldInput(page, 'net_amount')).toHaveValue('200,10');
    await page.screenshot({ path: test.info().outputPath('review-filled.png') });

    await page.getByTestId('confirm-invoice').click();
    await expect(page.getByText(either('Račun je bil uspešno potrjen', 'Invoice was successfully confirmed'))).toBeVisible();
    await expect(page).toHaveURL(/\/dashboard$/);
    expect(sent).toHaveLength(1);
    const fields = Object.fromEntries(sent[0].details.fields.map((field) => [field.name, field.value]));
    expect(fields.invoice_number[0].value).toBe(`V-${run}-popravek`);
    expect(fields.total_amount[0].value).toBe('244.1');
    expect(sent[0].details.vat_rates).toEqual([
      { percentage: '22.00', net: '200.00', vat: '44.00' },
      { percentage: '0.00', net: '0.10', vat: '0.00' },
    ]);
    expect(['CONFIRMED', 'EXPORTED']).toContain((await invoiceRecord(record.aggregate_id)).status);
    // The list drops it at its next refresh, every 10 seconds.
    await expect(page.locator(`[data-testid="invoice-item-${record.aggregate_id}"]`)).toHaveCount(0, { timeout: 15_000 });
  });

  test('a duplicate number is confirmed only when the user says so', async ({ browser }) => {
    // An invoice number has a digit, or the engine does not take it for one; the run id may have none.
    const number = `D-${run}-1`;
    const first = await submitted(genericUnit, `prvi-${run}.pdf`, invoiceLines(number));
    const second = await submitted(genericUnit, `drugi-${run}.pdf`, invoiceLines(number));
    const page = await signedInPage(browser, admin, { viewport: { width: 1600, height: 1000 } });
    const sent = confirmRequests(page);

    const confirmWithDates = async () => {
      for (const key of ['invoice_date', 'received_at_date', 'service_date', 'payment_due_date']) {
        if (!(await fieldInput(page, key).inputValue())) await fieldInput(page, key).fill('01.12.2026');
      }
      await page.waitForTimeout(400);
      await page.getByTestId('confirm-invoice').click();
    };
    await openDocument(page, first.aggregate_id);
    await confirmWithDates();
    await expect(page.getByText(either('Račun je bil uspešno potrjen', 'Invoice was successfully confirmed'))).toBeVisible();

    await openDocument(page, second.aggregate_id);
    await confirmWithDates();
    const dialog = page.getByTestId('duplicate-invoice-dialog');
    await expect(dialog).toBeVisible();
    await expect(dialog).toContainText(either('Podvojena številka računa', 'Duplicate Invoice Number'));
    await page.screenshot({ path: test.info().outputPath('duplicate-question.png') });
    // Escape answers no: the document stays open with its edits.
    await page.keyboard.press('Escape');
    await expect(dialog).toBeHidden();
    await expect(page).toHaveURL(new RegExp(`/dashboard/${second.aggregate_id}$`));
    expect((await invoiceRecord(second.aggregate_id)).status).toBe('IN_REVIEW');

    await page.getByTestId('confirm-invoice').click();
    await expect(dialog).toBeVisible();
    // Enter answers yes.
    await page.keyboard.press('Enter');
    await expect(page.getByText(either('Račun je bil uspešno potrjen', 'Invoice was successfully confirmed'))).toBeVisible();
    expect(sent.map((request) => request.ignore_duplicate_check)).toEqual([false, false, false, true]);
    expect(sent[3].details).toEqual(sent[2].details);
    expect(['CONFIRMED', 'EXPORTED']).toContain((await invoiceRecord(second.aggregate_id)).status);
  });

  test('rejecting takes the document off the list at once', async ({ browser }) => {
    const record = await submitted(genericUnit, `zavrni-${run}.pdf`, invoiceLines(`Z-${run}`));
    const page = await signedInPage(browser, admin, { viewport: { width: 1600, height: 1000 } });
    await openDocument(page, record.aggregate_id);
    await page.getByTestId('reject-invoice').click();
    await expect(page.getByText(either('Račun je bil zavrnjen', 'Invoice was rejected'))).toBeVisible();
    await expect(page).toHaveURL(/\/dashboard$/);
    await expect(page.getByTestId('select-invoice')).toBeVisible();
    expect((await invoiceRecord(record.aggregate_id)).status).toBe('REJECTED');
  });

  test('two documents merged into one preview, confirmed with the second one attached', async ({ browser }) => {
    const main = await submitted(genericUnit, `glavni-${run}.pdf`, invoiceLines(`M-${run}`));
    const attachment = await submitted(genericUnit, `priloga-${run}.pdf`, ['Priloga k racunu', 'Specifikacija storitev']);
    const page = await signedInPage(browser, admin, { viewport: { width: 1600, height: 1000 } });
    const sent = confirmRequests(page);
    await openDocument(page, main.aggregate_id);
    await expect(page.getByTestId('pdf-viewer-page-count')).toHaveText('/ 1');

    await page.getByTestId('merge-invoices').click();
    const dialog = page.getByTestId('merge-dialog');
    await expect(dialog).toBeVisible();
    const item = dialog.locator(`[data-testid="invoice-item-${attachment.aggregate_id}"]`);
    await expect(dialog.locator(`[data-testid="invoice-item-${main.aggregate_id}"]`)).toHaveCount(0);
    await item.click();
    await expect(dialog.getByTestId('pdf-viewer-title')).toHaveText(`priloga-${run}.pdf`);
    await item.locator('input[type="checkbox"]').check();
    await page.screenshot({ path: test.info().outputPath('merge-dialog.png') });
    await dialog.getByTestId('merge-confirm').click();
    await expect(dialog).toBeHidden();
    await expect(page.getByTestId('invoice-review').getByTestId('pdf-viewer-page-count')).toHaveText('/ 2');

    for (const key of ['invoice_date', 'received_at_date', 'service_date', 'payment_due_date']) {
      if (!(await fieldInput(page, key).inputValue())) await fieldInput(page, key).fill('01.12.2026');
    }
    await page.waitForTimeout(400);
    await page.getByTestId('confirm-invoice').click();
    await expect(page.getByText(either('Račun je bil uspešno potrjen', 'Invoice was successfully confirmed'))).toBeVisible();
    expect(sent.at(-1)!.merge_attachments).toEqual([attachment.aggregate_id]);
    expect((await invoiceRecord(attachment.aggregate_id)).status).toBe('MERGED');
  });

  test('a broken document in the merge keeps the dialog open with the merge error', async ({ browser }) => {
    const main = await submitted(genericUnit, `celota-${run}.pdf`, invoiceLines(`B-${run}`));
    const other = await submitted(genericUnit, `druga-${run}.pdf`, ['Druga stran']);
    const page = await signedInPage(browser, admin, { viewport: { width: 1600, height: 1000 } });
    await openDocument(page, main.aggregate_id);
    // The service stores only sound files, so the broken one is what the network hands back.
    // Each reading of the record signs its file address anew, so the file is matched by its path.
    await page.route(new RegExp(`/files/received-invoices/${other.aggregate_id}/`), (route) => route.fulfill({ status: 200, contentType: 'application/pdf', headers: { 'Access-Control-Allow-Origin': '*' }, body: '%PDF-1.7 broken' }));
    await page.getByTestId('merge-invoices').click();
    const dialog = page.getByTestId('merge-dialog');
    await dialog.locator(`[data-testid="invoice-item-${other.aggregate_id}"] input[type="checkbox"]`).check();
    await dialog.getByTestId('merge-confirm').click();
    await expect(page.getByText(either('Pri združevanju PDF-jev je prišlo do napake.', 'Error occurred while merging PDFs.'))).toBeVisible();
    await expect(dialog).toBeVisible();
  });
});

test.describe('Minimax suppliers in the review', () => {
  test.setTimeout(120_000);

  test('a document of a Minimax unit is reviewed in the Minimax layout with its VAT rows and confirmed with its document type', async ({ browser }) => {
    const units = (await (await callServiceAs(admin, 'GET', 'business-units')).json()) as { results: (Unit & { integration_type: string })[] };
    const minimax = units.results.find((unit) => unit.integration_type === 'MINIMAX')!;
    // Exported at once: the e-SLOG needs the number, and the page's reader finds one of digits, not every run id.
    const record = await submitted(minimax, `postavitev-${run}.pdf`, invoiceLines(`M-${String(Date.now()).slice(-6)}`));
    const page = await signedInPage(browser, admin, { viewport: { width: 1600, height: 1000 } });
    const sent = confirmRequests(page);
    await openDocument(page, record.aggregate_id);

    const form = page.getByTestId('details-tab');
    const keys = await form.locator('[data-field-key]').evaluateAll((fields) => fields.map((field) => (field as HTMLElement).dataset.fieldKey));
    expect(keys).toEqual(['supplier_vat_id', 'invoice_number', 'payment_reference', 'invoice_date', 'service_date', 'payment_due_date', 'net_amount', 'vat_amount', 'total_amount', 'iban', 'document_type', 'currency_code']);
    await expect(form.getByTestId('field-document_type')).toBeHidden();
    await expect(page.getByTestId('minimax-supplier-input').locator('input').first()).toHaveValue('Dobavitelj d.o.o. (SI11223359)');
    // The Minimax document type has a VAT breakdown.
    await expect(page.getByTestId('vat-section')).toBeVisible();
    await expect(page.locator('[data-testid^="vat-card-"]')).not.toHaveCount(0);

    await page.getByTestId('confirm-invoice').click();
    await expect(page.getByText(either('Račun je bil uspešno potrjen', 'Invoice was successfully confirmed'))).toBeVisible();
    expect(sent).toHaveLength(1);
    const fields = Object.fromEntries(sent[0].details.fields.map((field) => [field.name, field.value.map((value) => value.value)]));
    expect(fields).toMatchObject({ document_type: ['INVOICE'], currency_code: ['EUR'], total_amount: ['122.00'], invoice_date: ['2025-03-03'] });
    expect(sent[0].details.vat_rates.length).toBeGreaterThan(0);
    expect(sent[0].minimax_customer_id).not.toBeNull();
    expect(['CONFIRMED', 'EXPORTED']).toContain((await invoiceRecord(record.aggregate_id)).status);
  });

  test('preselects the supplier with the invoice VAT id and creates a missing one', async ({ browser }) => {
    const units = (await (await callServiceAs(admin, 'GET', 'business-units')).json()) as { results: (Unit & { integration_type: string })[] };
    const minimax = units.results.find((unit) => unit.integration_type === 'MINIMAX')!;
    const known = await submitted(minimax, `minimax-${run}.pdf`, invoiceLines(`X-${run}`));
    const page = await signedInPage(browser, admin, { viewport: { width: 1600, height: 1000 } });
    const sent = confirmRequests(page);
    await openDocument(page, known.aggregate_id);
    const picker = page.getByTestId('minimax-supplier-input');
    await expect(picker.locator('input').first()).toHaveValue('Dobavitelj d.o.o. (SI11223359)');

    const unknownVat = 'SI10000011';
    const missing = await submitted(minimax, `nov-${run}.pdf`, invoiceLines(`N-${run}`, { name: 'Novi dobavitelj d.o.o.', vatId: unknownVat }));
    await openDocument(page, missing.aggregate_id);
    await expect(picker.locator('input').first()).toHaveValue('');
    await page.getByTestId('minimax-add-supplier').click();
    const dialog = page.getByTestId('minimax-supplier-dialog');
    await expect(dialog.getByTestId('minimax-supplier-tax_number').locator('input')).toHaveValue(unknownVat.slice(2));
    for (const [key, value] of [
      ['name', 'Novi dobavitelj d.o.o.'],
      ['street_and_number', 'Dunajska cesta 5'],
      ['postal_code', '1000'],
      ['city', 'Ljubljana'],
    ]) {
      const input = dialog.getByTestId(`minimax-supplier-${key}`).locator('input');
      if (!(await input.inputValue())) await input.fill(value);
    }
    await page.screenshot({ path: test.info().outputPath('minimax-supplier-dialog.png') });
    await dialog.getByTestId('minimax-supplier-save').click();
    await expect(page.getByText(either('Dobavitelj je dodan v Minimax', 'Minimax Supplier Created'))).toBeVisible();
    await expect(dialog).toBeHidden();
    await expect(picker.locator('input').first()).toHaveValue(new RegExp(`\\(${unknownVat.slice(2)}\\)$`));

    // The Minimax layout has no date of receipt.
    for (const key of ['invoice_date', 'service_date', 'payment_due_date']) {
      if (!(await fieldInput(page, key).inputValue())) await fieldInput(page, key).fill('01.12.2026');
    }
    await page.waitForTimeout(400);
    await page.getByTestId('confirm-invoice').click();
    await expect(page.getByText(either('Račun je bil uspešno potrjen', 'Invoice was successfully confirmed'))).toBeVisible();
    const suppliers = (await (await callServiceAs(admin, 'GET', `business-units/${minimax.aggregate_id}/list-minimax-suppliers`)).json()) as {
      results: { CustomerId: string | number; TaxNumber: string }[];
    };
    const created = suppliers.results.find((supplier) => supplier.TaxNumber === unknownVat.slice(2))!;
    expect(sent.at(-1)!.minimax_customer_id).toBe(created.CustomerId);
  });
});
