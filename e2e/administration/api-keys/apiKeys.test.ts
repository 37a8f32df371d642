import { expect, test } from '@playwright/test';
import { textPdfDocument } from '../../support/documents';
import { callServiceAs, chooseOption, serviceOrigin } from '../../support/demo';
import { expectSnackbar, setDeveloperMode, signInAsTenantAdmin, tenantUnits } from '../administration';

test.describe('API keys', () => {
  test.beforeAll(() => setDeveloperMode(true));
  test.afterAll(() => setDeveloperMode(false));

  test('a key is shown once, and a script files a document with it under its processing unit', async ({ page }) => {
    const [unit] = await tenantUnits();
    await signInAsTenantAdmin(page);
    await page.goto('/settings/api-keys');
    await page.getByTestId('create-api-key').click();
    const form = page.getByTestId('api-key-form');
    await form.getByTestId('api-key-name').locator('input').fill('ERP script');
    await chooseOption(page, form.getByTestId('api-key-processing-unit'), unit.name);
    await form.getByTestId('save-api-key').click();

    const notice = page.getByTestId('secret-notice');
    await expect(notice).toBeVisible();
    await expectSnackbar(page, 'API ključ je bil uspešno ustvarjen.');
    const key = await notice.getByTestId('secret-value').locator('input').inputValue();
    expect(key.length).toBeGreaterThanOrEqual(32);
    await notice.getByTestId('close-secret').click();
    await expect(notice).toBeHidden();

    // The list shows the key masked and keeps its length; nothing on the page holds it whole.
    const table = page.getByTestId('api-keys-table');
    await expect(table).toContainText('ERP script');
    await expect(table).toContainText(key.slice(0, 4) + '*'.repeat(12));
    expect(await page.content()).not.toContain(key.slice(4));

    // A program calls the service with the key alone.
    const document = textPdfDocument('from-erp.pdf', 'ERP-1');
    const submitted = await fetch(`${serviceOrigin}/api/v1/process-invoice`, {
      method: 'POST',
      headers: { 'X-Api-Key': key, 'Content-Type': 'application/json' },
      body: JSON.stringify({ base64file: document.buffer.toString('base64'), file_name: document.name }),
    });
    expect(submitted.status).toBe(201);
    const { aggregate_id: invoiceId } = (await submitted.json()) as { aggregate_id: string };
    const listed = await callServiceAs('tenant.admin', 'GET', `received-invoices?business_unit_id=${unit.aggregate_id}&limit=100`);
    const { results } = (await listed.json()) as { results: { aggregate_id: string }[] };
    expect(results.map((invoice) => invoice.aggregate_id)).toContain(invoiceId);

    // Switched off, the key stops working at once.
    await page.getByTestId('api-key-status-ERP script').click();
    await expectSnackbar(page, 'API ključ je bil deaktiviran.');
    const refused = await fetch(`${serviceOrigin}/api/received-invoices?limit=1`, { headers: { 'X-Api-Key': key } });
    expect(refused.status).toBe(401);

    await page.getByTestId('api-key-menu-ERP script').click();
    await page.getByTestId('delete-api-key').click();
    await page.getByTestId('confirm').click();
    await expectSnackbar(page, 'API ključ je bil uspešno izbrisan.');
    await expect(table).not.toContainText('ERP script');
  });
});
