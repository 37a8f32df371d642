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
});
