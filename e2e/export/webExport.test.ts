import { expect, test } from '@playwright/test';
import { readFile } from 'node:fs/promises';
import { demoUser, expectSignedInAs, openInEnglish, signInWithPassword, signedInPage } from '../support/demo';
import { createFolderUnit, statusOf, submittedInvoices } from '../support/invoices';
import { admin, confirmRequests, fieldInput, invoiceLines, openDocument, submitted } from '../support/review';

test.describe('exporting in a browser', () => {
  test.setTimeout(180_000);

  test('hands the XML, the PDF and the envelope to the browser under their names and marks the invoice exported', async ({ browser }) => {
    const run = Date.now().toString(36);
    const unit = await createFolderUnit('tenant.admin', 'DIRECT_EXPORT', '/tmp/korvel-e2e-export');
    const [invoice] = await submittedInvoices('tenant.admin', unit.id, [`Izvoz ${run}.PDF`], 'CONFIRMED');

    const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true })).newPage();
    const user = demoUser('tenant.admin');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, user.name, user.password);
    await expectSignedInAs(page, user.email);
    await page.goto('/history');
    await page.getByTestId('filter-business-unit').click();
    await page.getByRole('option', { name: unit.name }).click();
    await page.getByTestId('filter-apply').click();

    const downloads: { name: string; bytes: Buffer }[] = [];
    page.on('download', async (download) => {
      const path = await download.path();
      downloads.push({ name: download.suggestedFilename(), bytes: await (await import('node:fs/promises')).readFile(path) });
    });
    const row = page.locator('[data-testid="history-table"] tbody tr').filter({ has: page.getByTestId(`history-row-${invoice.aggregate_id}`) });
    await row.getByTestId('invoice-actions').click();
    await page.getByTestId('action-export').click();
    await expect(page.getByTestId('confirmation-dialog')).toBeVisible();
    await page.getByTestId('confirm').click();
    await expect(page.getByText(/Izvoz je uspel|Export successful/)).toBeVisible({ timeout: 20_000 });

    await expect.poll(() => downloads.length).toBe(3);
    expect(downloads.map((download) => download.name).sort()).toEqual([`Izvoz ${run}.PDF`, `Izvoz ${run}.xml`, `Izvoz ${run}_ENVELOPE.xml`].sort());
    const pdf = downloads.find((download) => download.name.endsWith('.PDF'))!;
    expect(pdf.bytes.subarray(0, 5).toString()).toBe('%PDF-');
    expect(downloads.find((download) => download.name === `Izvoz ${run}.xml`)!.bytes.toString()).toContain('Invoice');
    expect(await statusOf('tenant.admin', invoice.aggregate_id)).toBe('EXPORTED');
  });

  test('confirming in a unit that exports to a folder hands its files over at once; a file that cannot be fetched says so and leaves the invoice to export again', async ({ browser }) => {
    const run = Date.now().toString(36);
    const folderUnit = await createFolderUnit(admin, 'REVIEW_REQUIRED', '/tmp/korvel-e2e-export');
    const unit = { aggregate_id: folderUnit.id, name: folderUnit.name };
    // The e-SLOG needs the number: the page's reader finds one of digits, not every run id.
    const number = String(Date.now()).slice(-6);
    const exported = await submitted(unit, `Takoj ${run}.pdf`, invoiceLines(`T-${number}`));
    const failing = await submitted(unit, `Napaka ${run}.pdf`, invoiceLines(`N-${number}`, { name: 'Drugi dobavitelj d.o.o.', vatId: 'SI10000011' }));
    const page = await signedInPage(browser, admin, { acceptDownloads: true });
    const sent = confirmRequests(page);
    const downloads: { name: string; bytes: Buffer }[] = [];
    page.on('download', async (download) => downloads.push({ name: download.suggestedFilename(), bytes: await readFile((await download.path())!) }));

    const confirm = async (id: string) => {
      await openDocument(page, id);
      // Extraction finds no date of receipt.
      await fieldInput(page, 'received_at_date').fill('01.12.2026');
      await page.getByTestId('confirm-invoice').click();
    };

    await confirm(exported.aggregate_id);
    await expect(page.getByText(/Račun je bil uspešno potrjen|Invoice was successfully confirmed/)).toBeVisible();
    await expect.poll(() => downloads.length).toBe(3);
    expect(downloads.map((download) => download.name).sort()).toEqual([`Takoj ${run}.pdf`, `Takoj ${run}.xml`, `Takoj ${run}_ENVELOPE.xml`]);
    expect(downloads.find((download) => download.name.endsWith('.pdf'))!.bytes.subarray(0, 5).toString()).toBe('%PDF-');
    await expect.poll(() => statusOf(admin, exported.aggregate_id)).toBe('EXPORTED');

    // The XML of the second invoice cannot be fetched: confirmed, but not saved.
    await page.route(new RegExp(`/files/received-invoices/${failing.aggregate_id}/xml\\?`), (route) => route.abort('connectionreset'));
    await confirm(failing.aggregate_id);
    await expect(page.getByText(/Napaka pri shranjevanju v lokalno mapo|Error with saving to local folder/)).toBeVisible();
    await expect.poll(() => statusOf(admin, failing.aggregate_id)).toBe('EXPORT_ERROR');
    expect(sent).toHaveLength(2);
    expect(downloads).toHaveLength(3);
  });
});
