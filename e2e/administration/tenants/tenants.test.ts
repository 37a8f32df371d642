import { expect, test, type Page } from '@playwright/test';
import { callServiceAs, demoUser, openInEnglish, signInWithPassword } from '../../support/demo';

async function signInAsOperator(page: Page): Promise<void> {
  const operator = demoUser('operator');
  await openInEnglish(page, '/login');
  await signInWithPassword(page, operator.name, operator.password);
  await expect(page.getByTestId('dashboard')).toBeVisible({ timeout: 15_000 });
  await page.getByTestId('tenants-button').click();
  await expect(page).toHaveURL(/\/tenants$/);
}

const row = (page: Page, name: string) => page.getByTestId('tenant-table').locator('tbody tr', { hasText: name });

async function tenantNamed(name: string): Promise<{ aggregate_id: string; active: boolean; reject_incomplete_documents: boolean }> {
  const { results } = (await (await callServiceAs('operator', 'GET', 'tenant')).json()) as { results: { aggregate_id: string; name: string; active: boolean; reject_incomplete_documents: boolean }[] };
  const tenant = results.find((candidate) => candidate.name === name);
  if (!tenant) throw new Error(`No tenant ${name}`);
  return tenant;
}

// The operator works in the language of the operator's own organisation, Slovenian.
test.describe('tenant administration', () => {
  test('the operator filters the list and opens a tenant with its usage and billing', async ({ page }) => {
    await signInAsOperator(page);
    await expect(row(page, 'Demo d.o.o.')).toBeVisible();
    await page.getByTestId('tenant-filter').getByRole('textbox').fill('druga');
    await expect(row(page, 'Druga firma d.o.o.')).toBeVisible();
    await expect(row(page, 'Demo d.o.o.')).toHaveCount(0);
    await page.getByTestId('tenant-filter').getByRole('textbox').fill('');

    await row(page, 'Demo d.o.o.').getByRole('cell').first().click();
    await expect(page).toHaveURL(/\/tenants\/[0-9a-f-]{36}$/);
    const details = page.getByTestId('tenant-details');
    await expect(details).toContainText('Podrobnosti organizacije - Demo d.o.o.');
    await expect(details.getByTestId('tenant-integration-chip')).toHaveText('MINIMAX');
    await expect(details.getByTestId('tenant-profile')).toContainText('Slovenska cesta 1');
    await expect(details.getByTestId('tenant-profile')).toContainText('Slovenia');

    // The demo documents arrived this month: the usage tab draws them, a failed load would not.
    await details.getByTestId('tab-usage').click();
    await expect(details.getByTestId('trends-chart')).toBeVisible();
    await expect(details.getByTestId('trends-empty')).toHaveCount(0);

    await details.getByTestId('tab-billing').click();
    // The demo documents arrived this month: processed and costed, not billed yet.
    await expect(details.getByTestId('billing-invoices')).toContainText('Ni računov');
    const allTime = details.getByTestId('costs-all_time');
    await expect(allTime).toContainText('Skupni strošek obdelave: $0.');
    await expect(allTime).not.toContainText('Skupaj obdelanih strani: 0');

    await details.getByTestId('tenant-details-close').click();
    await expect(page).toHaveURL(/\/tenants$/);
  });

  test('a deactivated tenant locks its users out until it is switched on again', async ({ page, browser }) => {
    await signInAsOperator(page);
    const second = row(page, 'Druga firma d.o.o.');
    await second.getByTestId('tenant-active-Druga firma d.o.o.').getByRole('checkbox').click();
    await expect.poll(async () => (await tenantNamed('Druga firma d.o.o.')).active).toBe(false);
    await expect(page).toHaveURL(/\/tenants$/);

    const admin = demoUser('second.admin');
    const user = await browser.newPage();
    try {
      await openInEnglish(user, '/login');
      await signInWithPassword(user, admin.name, admin.password);
      await expect(user).toHaveURL(/\/disabled$/, { timeout: 15_000 });

      await second.getByTestId('tenant-active-Druga firma d.o.o.').getByRole('checkbox').click();
      await expect.poll(async () => (await tenantNamed('Druga firma d.o.o.')).active).toBe(true);
      await user.goto('/dashboard');
      await expect(user.getByTestId('dashboard')).toBeVisible({ timeout: 15_000 });
    } finally {
      await user.close();
      await callServiceAs('operator', 'PATCH', `tenant/${(await tenantNamed('Druga firma d.o.o.')).aggregate_id}/status`, { active: true });
    }
  });

  test('the operator edits a tenant from its row menu', async ({ page }) => {
    await signInAsOperator(page);
    await row(page, 'Druga firma d.o.o.').getByTestId('tenant-menu-Druga firma d.o.o.').click();
    await page.getByTestId('tenant-edit').click();
    await expect(page).toHaveURL(/\/tenants\/[0-9a-f-]{36}\/edit$/);
    const dialog = page.getByTestId('tenant-edit-dialog');
    await expect(dialog).toContainText('Uredi organizacijo');
    await expect(dialog.getByTestId('tenant-name').getByRole('textbox')).toHaveValue('Druga firma d.o.o.');
    const wasRejecting = (await tenantNamed('Druga firma d.o.o.')).reject_incomplete_documents;
    await dialog.getByTestId('tenant-reject-incomplete').getByRole('checkbox').click();
    await expect(dialog.getByTestId('automatic-notifications')).toHaveCount(wasRejecting ? 0 : 1);
    await dialog.getByTestId('tenant-save').click();
    await expect(page.getByText('Organizacija je bila uspešno posodobljena.')).toBeVisible();
    await expect(page).toHaveURL(/\/tenants$/);
    expect((await tenantNamed('Druga firma d.o.o.')).reject_incomplete_documents).toBe(!wasRejecting);
  });

  test('a new tenant is added, refused deletion while active, and deleted once its name is typed', async ({ page }) => {
    await signInAsOperator(page);
    await page.getByTestId('tenant-add').click();
    const dialog = page.getByTestId('tenant-edit-dialog');
    await expect(dialog).toContainText('Dodaj organizacijo');
    await dialog.getByTestId('tenant-save').click();
    await expect(dialog.getByText('Polje je obvezno.').first()).toBeVisible();

    const name = `E2E Nova ${Date.now()}`;
    await dialog.getByTestId('tenant-name').getByRole('textbox').fill(name);
    await dialog.getByTestId('tenant-azure_tenant_id').getByRole('textbox').fill('azure-tenant');
    await dialog.getByTestId('tenant-azure_client_id').getByRole('textbox').fill('azure-client');
    await dialog.getByTestId('tenant-azure_client_secret').locator('input').fill('azure-secret');
    await dialog.getByTestId('tenant-save').click();
    await expect(page.getByText('Organizacija je bila uspešno ustvarjena.')).toBeVisible();
    await dialog.getByTestId('tenant-edit-close').click();
    await expect(row(page, name)).toBeVisible();

    // A second "Add new" starts empty again.
    await page.getByTestId('tenant-add').click();
    await expect(dialog.getByTestId('tenant-name').getByRole('textbox')).toHaveValue('');
    await dialog.getByTestId('tenant-edit-close').click();

    await row(page, name).getByTestId(`tenant-menu-${name}`).click();
    await page.getByTestId('tenant-delete').click();
    await expect(page.getByText('Pred brisanjem morate organizacijo deaktivirati.')).toBeVisible();
    await expect(page.getByTestId('confirmation-dialog')).toHaveCount(0);

    await row(page, name).getByTestId(`tenant-active-${name}`).getByRole('checkbox').click();
    await expect.poll(async () => (await tenantNamed(name)).active).toBe(false);
    await row(page, name).getByTestId(`tenant-menu-${name}`).click();
    await page.getByTestId('tenant-delete').click();
    const confirmation = page.getByTestId('confirmation-dialog');
    await confirmation.getByTestId('entity-name').getByRole('textbox').fill('E2E');
    await expect(confirmation).toContainText('Ime se ne ujema');
    await expect(confirmation.getByTestId('confirm')).toBeDisabled();
    await confirmation.getByTestId('entity-name').getByRole('textbox').fill(name);
    await confirmation.getByTestId('confirm').click();
    await expect(page.getByText('Organizacija je bila uspešno izbrisana.')).toBeVisible();
    await expect(row(page, name)).toHaveCount(0);
  });

  test('a link to a tenant that does not exist returns to the list', async ({ page }) => {
    await signInAsOperator(page);
    await page.goto('/tenants/00000000-0000-4000-8000-000000000000');
    await expect(page.getByText('Organizacija s podanim ID-jem ne obstaja.')).toBeVisible({ timeout: 15_000 });
    await expect(page).toHaveURL(/\/tenants$/);
  });
});
