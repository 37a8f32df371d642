import { expect, test } from '@playwright/test';
import {
  crashReportIntake,
  uploadedLogs,
  demoUser,
  expectSignedInAs,
  forgetRecordedRequests,
  openInEnglish,
  signOutFromMenu,
  recordedRequests,
  signInWithPassword,
} from '../support/demo';
import { readStoredLogs, watchForPageErrors } from '../core/pageWatch';

const tokenPattern = /eyJ[\w-]+\.eyJ[\w-]+\.[\w-]+/;

test.describe('password sign-in', () => {
  test('lands on the dashboard, survives a reload and sends who is calling', async ({ page }) => {
    const problems = watchForPageErrors(page);
    const admin = demoUser('tenant.admin');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, admin.name, admin.password);
    await expectSignedInAs(page, admin.email);
    await page.getByTestId('business-unit-select').click();
    await expect(page.getByRole('option').first()).toBeVisible();
    await page.keyboard.press('Escape');

    await forgetRecordedRequests();
    await page.reload();
    await expectSignedInAs(page, admin.email);
    const tenantMe = (await recordedRequests()).find((request) => request.path === '/api/tenant/me');
    expect(tenantMe).toMatchObject({ authorization: true, 'X-Application-Platform': 'web', 'X-Application-Version': '1.9.4' });
    expect(tenantMe?.['X-Machine-ID']).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(tenantMe?.['X-Override-Tenant-Id']).toBeNull();
    expect(problems).toEqual([]);
  });

  test.describe('refusals', () => {
    for (const { user, password, message } of [
      { user: 'tenant.admin', password: 'Wrong!Password1', message: 'Incorrect username or password.' },
      { user: 'nobody.at.all', password: 'Wrong!Password1', message: 'Incorrect username or password.' },
      { user: 'unconfirmed.user', password: demoUser('unconfirmed.user').password, message: 'User is not confirmed.' },
    ]) {
      test(`${user} sees "${message}"`, async ({ page }) => {
        await openInEnglish(page, '/login');
        await signInWithPassword(page, user, password);
        await expect(page.getByTestId('login-error')).toHaveText(message);
        await expect(page).toHaveURL(/\/login$/);
      });
    }
  });

  test('an account with a temporary password sets a new one and is signed in', async ({ page }) => {
    const newcomer = demoUser('new.user');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, newcomer.name, newcomer.password);
    await expect(page).toHaveURL(/\/required-password-change$/);
    await expect(page.getByText('Set New Password')).toBeVisible();

    await page.getByLabel('New password', { exact: true }).fill('Fresh!Start2026');
    await expect(page.getByTestId('password-requirements').locator('[data-met="true"]')).toHaveCount(5);
    await page.getByLabel('Confirm new password', { exact: true }).fill('Fresh!Start2026');
    await page.getByTestId('set-password').click();
    await expectSignedInAs(page, newcomer.email);
    // The tenant's own language (Slovenian) takes over as soon as the session starts.
    const snackbar = page.getByTestId('snackbar');
    await expect(snackbar).toHaveText('Geslo je uspešno nastavljeno.');
    await expect(snackbar).toHaveCount(0, { timeout: 8000 });
  });

  test('the new-password page without a pending challenge says so', async ({ page }) => {
    await openInEnglish(page, '/required-password-change');
    await page.getByLabel('New password', { exact: true }).fill('Fresh!Start2026');
    await page.getByLabel('Confirm new password', { exact: true }).fill('Fresh!Start2026');
    await page.getByTestId('set-password').click();
    await expect(page.getByTestId('password-change-error')).toHaveText('Password change error');
  });
});

test.describe('the session', () => {
  test('sign-out clears the stores and the stored tokens', async ({ page }) => {
    const user = demoUser('bu.user');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, user.name, user.password);
    await expectSignedInAs(page, user.email);

    await signOutFromMenu(page);
    await expect(page).toHaveURL(/\/login$/);
    const storage = await page.evaluate(() => JSON.stringify(localStorage));
    expect(storage).not.toMatch(tokenPattern);
    await page.goto('/dashboard');
    await expect(page).toHaveURL(/\/login\?redirect=/);
  });

  test('a token about to expire is renewed before the request goes out', async ({ page }) => {
    const user = demoUser('bu.admin');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, user.name, user.password);
    await expectSignedInAs(page, user.email);

    // Shift the remembered clock drift so the tokens expire within the next 5 seconds.
    const before = await page.evaluate(() => {
      const key = Object.keys(localStorage).find((k) => k.endsWith('.tokens'))!;
      const tokens = JSON.parse(localStorage.getItem(key)!);
      const exp = JSON.parse(atob(tokens.idToken.split('.')[1].replace(/-/g, '+').replace(/_/g, '/'))).exp;
      tokens.clockDriftMs = exp * 1000 - Date.now() - 4000;
      localStorage.setItem(key, JSON.stringify(tokens));
      return tokens.idToken as string;
    });
    await forgetRecordedRequests();
    await page.reload();
    await expectSignedInAs(page, user.email);
    const after = await page.evaluate(() => JSON.parse(localStorage.getItem(Object.keys(localStorage).find((k) => k.endsWith('.tokens'))!)!).idToken);
    expect(after).not.toBe(before);
    expect((await recordedRequests()).every((request) => request.authorization)).toBe(true);
  });

  test('an operator switches tenant and the next requests carry the override', async ({ page }) => {
    const operator = demoUser('operator');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, operator.name, operator.password);
    await expectSignedInAs(page, operator.email);
    await expect(page.getByTestId('tenant-selector')).toContainText('Demo d.o.o.');

    await forgetRecordedRequests();
    await page.getByTestId('tenant-selector').click();
    await page.getByRole('option', { name: 'Druga firma d.o.o.' }).click();
    await expect(page.getByTestId('tenant-selector')).toContainText('Druga firma d.o.o.');
    const units = (await recordedRequests()).filter((request) => request.path === '/api/business-units');
    expect(units).toHaveLength(1);
    expect(units[0]['X-Override-Tenant-Id']).toMatch(/^[0-9a-f-]{36}$/);
    await expect(page.getByTestId('business-unit-select')).toContainText('Druga firma – glavna');
  });

  test('no token reaches the log store or the crash-report intake', async ({ page }) => {
    const user = demoUser('tenant.admin');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, user.name, 'Wrong!Password1');
    await signInWithPassword(page, user.name, user.password);
    await expectSignedInAs(page, user.email);
    const message = `careless caller ${Date.now()}`;
    await page.evaluate((text) => {
      window.logger?.error({ idToken: 'eyJabc.eyJdef.ghi' }, text);
    }, message);
    // An error record is uploaded at once and the store emptied, so the entry is looked for in both.
    const logs = async () => JSON.stringify(await readStoredLogs(page)) + (await uploadedLogs());
    await expect.poll(logs).toContain(message);
    expect(await logs()).not.toMatch(tokenPattern);
    expect(await crashReportIntake()).not.toMatch(tokenPattern);
  });
});
