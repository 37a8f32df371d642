import { expect, test } from '@playwright/test';
import { callServiceAs, demoUser, expectSignedInAs, openInEnglish, signInWithPassword, signOutFromMenu } from '../support/demo';

// The demo organisation speaks Slovenian, and its language wins once a user is signed in.
const roles = [
  { user: 'bu.readonly', drawer: ['Nadzorna plošča', 'Zgodovina', 'Razdeljevanje dokumentov'], settingsTabs: null },
  { user: 'bu.user', drawer: ['Nadzorna plošča', 'Zgodovina', 'Razdeljevanje dokumentov'], settingsTabs: null },
  { user: 'bu.admin', drawer: ['Nadzorna plošča', 'Zgodovina', 'Razdeljevanje dokumentov', 'Nastavitve'], settingsTabs: ['Poslovne enote'] },
  { user: 'tenant.admin', drawer: ['Nadzorna plošča', 'Zgodovina', 'Razdeljevanje dokumentov', 'Analitika', 'Nastavitve'], settingsTabs: ['Splošno', 'Organizacija', 'Upravljanje uporabnikov', 'Poslovne enote'] },
  { user: 'operator', drawer: ['Nadzorna plošča', 'Zgodovina', 'Razdeljevanje dokumentov', 'Analitika', 'Nastavitve'], settingsTabs: ['Splošno', 'Organizacija', 'Upravljanje uporabnikov', 'Poslovne enote'] },
];

const forbidden: Record<string, [string, RegExp][]> = {
  'bu.readonly': [['/settings', /\/dashboard$/], ['/analytics', /\/dashboard$/], ['/tenants', /\/dashboard$/]],
  'bu.user': [['/settings/business-units', /\/dashboard$/], ['/login', /\/dashboard$/]],
  'bu.admin': [['/settings', /\/dashboard$/], ['/settings/business-units', /\/settings\/business-units$/], ['/settings/users', /\/dashboard$/]],
  'tenant.admin': [['/settings/webhooks', /\/dashboard$/], ['/tenants', /\/dashboard$/], ['/settings/users', /\/settings\/users$/]],
  operator: [['/settings/api-keys', /\/settings\/api-keys$/], ['/tenants', /\/tenants$/]],
};

test.describe('what each role sees', () => {
  for (const { user, drawer, settingsTabs } of roles) {
    test(`${user}: drawer, settings tabs and forbidden addresses`, async ({ page }) => {
      const account = demoUser(user);
      await openInEnglish(page, '/login');
      await signInWithPassword(page, user, account.password);
      await expectSignedInAs(page, account.email);

      await page.getByTestId('drawer-button').click();
      const entries = page.getByTestId('drawer').locator('.v-list-item:visible .v-list-item-title');
      await expect(entries).toHaveText(drawer);

      if (settingsTabs) {
        await page.getByTestId('drawer').getByText('Nastavitve').click();
        await expect(page.getByTestId('settings-tabs').locator('.v-list-item-title')).toHaveText(settingsTabs);
      }
      for (const [address, landing] of forbidden[user]) {
        await page.goto(address);
        await expect(page).toHaveURL(landing);
      }
    });
  }

  test('a narrow window shows only "Sign out"', async ({ page }) => {
    const admin = demoUser('operator');
    await page.setViewportSize({ width: 500, height: 800 });
    await openInEnglish(page, '/login');
    await signInWithPassword(page, admin.name, admin.password);
    await expect(page).toHaveURL(/\/dashboard$/, { timeout: 15_000 });
    await expect(page.getByTestId('sign-out')).toBeVisible();
    await expect(page.getByTestId('drawer-button')).toHaveCount(0);
    await expect(page.getByTestId('tenant-selector')).toHaveCount(0);
    await expect(page.getByTestId('account-menu')).toHaveCount(0);
    await page.getByTestId('sign-out').click();
    await expect(page).toHaveURL(/\/login$/);
  });
});

test.describe('a disabled organisation', () => {
  test('locks its users on the disabled page, which switches language and signs out', async ({ page }) => {
    const tenants = (await (await callServiceAs('operator', 'GET', 'tenant')).json()) as { results: { aggregate_id: string; name: string }[] };
    const second = tenants.results.find((tenant) => tenant.name === 'Druga firma d.o.o.')!;
    expect((await callServiceAs('operator', 'PATCH', `tenant/${second.aggregate_id}/status`, { active: false })).ok).toBe(true);
    try {
      const admin = demoUser('second.admin');
      await openInEnglish(page, '/login');
      await signInWithPassword(page, admin.name, admin.password);
      await expect(page).toHaveURL(/\/disabled$/, { timeout: 15_000 });
      await page.goto('/settings');
      await expect(page).toHaveURL(/\/disabled$/);
      const card = page.getByTestId('tenant-disabled');
      await expect(card).toContainText('Organization is disabled. Please contact us at');

      await page.getByTestId('language-select').click();
      await page.getByRole('option', { name: 'Slovenščina' }).click();
      await expect(card).toContainText('Organizacija je onemogočena.');
      await page.getByTestId('disabled-sign-out').click();
      await expect(page).toHaveURL(/\/login$/);
    } finally {
      await callServiceAs('operator', 'PATCH', `tenant/${second.aggregate_id}/status`, { active: true });
    }
  });
});
