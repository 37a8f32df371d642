import { expect, test } from '@playwright/test';
import { callServiceAs, chooseOption, demoUser, uploadedLogs } from '../../support/demo';
import { expectSnackbar, setDeveloperMode, signInAsTenantAdmin } from '../administration';

test.describe('general settings', () => {
  test.afterAll(async () => {
    await setDeveloperMode(false);
    await callServiceAs('tenant.admin', 'PATCH', 'tenant', { language: 'sl' });
  });

  test('developer mode shows the API key and webhook tabs, and the language changes the whole client', async ({ page }) => {
    await setDeveloperMode(false);
    await signInAsTenantAdmin(page);
    await page.goto('/settings');
    const settings = page.getByTestId('general-settings');
    await expect(settings).toBeVisible();
    const tabs = page.locator('a[href="/settings/api-keys"], a[href="/settings/webhooks"]');
    await expect(tabs).toHaveCount(0);

    // Switching reloads the client, which then shows the tabs of the new mode.
    await settings.getByTestId('developer-mode').locator('input').check();
    await expect(tabs).toHaveCount(2);
    await expect(settings.getByTestId('developer-mode').locator('input')).toBeChecked();

    await chooseOption(page, settings.getByTestId('tenant-language'), 'English');
    await expectSnackbar(page, 'Organization language was successfully saved.');
    await expect(page.getByText('System diagnostics')).toBeVisible();

    // What the button uploads reaches the service, with the session that sent it.
    const marker = `Diagnostics check ${Date.now()}`;
    await page.evaluate((text) => window.logger?.info({}, text), marker);
    await settings.getByTestId('upload-logs').click();
    await expectSnackbar(page, 'Successfully uploaded log entries');
    const uploaded = await uploadedLogs();
    expect(uploaded).toContain(marker);
    expect(uploaded).toContain(demoUser('tenant.admin').email);

    await settings.getByTestId('developer-mode').locator('input').uncheck();
    await expect(tabs).toHaveCount(0);
  });

  test('the company profile looks its VAT id up in the register and saves through the service', async ({ page }) => {
    const tenant = (await (await callServiceAs('tenant.admin', 'GET', 'tenant/me')).json()) as { aggregate_id: string; profile: Record<string, string> };
    try {
      await signInAsTenantAdmin(page);
      await page.goto('/settings');
      const form = page.getByTestId('general-settings').getByTestId('company-profile-form');
      const input = (key: string) => form.getByTestId(`profile-${key}`).locator('input:not([type="hidden"])').first();
      await expect(input('vat_id')).toHaveValue(tenant.profile.vat_id);

      await input('vat_id').fill('SI99999999');
      await input('company_name').fill('');
      await input('phone_number').focus();
      await expect(form).toContainText(/Identifikacijske številke za DDV v registru ni mogoče najti\.|VAT id was not found in the register\./);
      await expect(input('company_name')).toHaveValue('');

      // A VAT id the register knows fills the company's name and address from it.
      await input('vat_id').fill('SI87654326');
      await input('phone_number').focus();
      await expect(input('company_name')).toHaveValue('Druga firma d.o.o.');
      await expect(input('address')).toHaveValue('Glavni trg 5');
      await expect(input('city')).toHaveValue('Maribor');
      await input('billing_email').fill('ni-naslov');
      await form.getByTestId('profile-save').click();
      await expect(form).toContainText(/E-naslov je napačne oblike\.|Email is invalid\./);
      await input('billing_email').fill('racuni@druga.example');
      await form.getByTestId('profile-save').click();
      await expectSnackbar(page, /Nastavitve so bile uspešno shranjene\.|Settings saved successfully\./);

      const saved = (await (await callServiceAs('tenant.admin', 'GET', 'tenant/me')).json()) as { profile: Record<string, string> };
      expect(saved.profile).toMatchObject({ vat_id: 'SI87654326', company_name: 'Druga firma d.o.o.', address: 'Glavni trg 5', city: 'Maribor', postal_code: '2000', billing_email: 'racuni@druga.example' });
    } finally {
      const restored = await callServiceAs('tenant.admin', 'PATCH', `tenant/${tenant.aggregate_id}/profile`, { profile: tenant.profile });
      expect(restored.status).toBe(200);
    }
  });
});
