import { expect, test } from '@playwright/test';
import { demoUser, expectSignedInAs, openInEnglish, signInWithPassword } from '../support/demo';
import { createFolderUnit, statusOf, submittedInvoices } from '../support/invoices';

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
});
