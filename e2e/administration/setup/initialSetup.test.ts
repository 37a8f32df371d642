import { expect, test, type Page } from '@playwright/test';
import { companyPassword as password, registeredCompany, type NewCompany } from '../../support/companies';
import { callServiceAs, chooseOption, demoUser, idTokenFor, openInEnglish, serviceOrigin, signInWithPassword, signOutFromMenu } from '../../support/demo';

interface Organisation {
  tenant: {
    integration_type: string;
    setup_completed: boolean;
    language: string;
    integration_configuration: { import_configuration: unknown; processing_configuration: { processing_flow: string } };
    profile: unknown;
  };
  units: { name: string; vat_id: string; ident: string; integration_type: string; integration_configuration: { processing_configuration: { processing_flow: string } } }[];
}

/** What the service holds of the company's tenant and units, read with its owner's own session. */
async function organisation(company: NewCompany): Promise<Organisation> {
  const headers = { Authorization: `Bearer ${await idTokenFor(company.email, password)}` };
  const tenant = await (await fetch(`${serviceOrigin}/api/tenant/me`, { headers })).json();
  const units = ((await (await fetch(`${serviceOrigin}/api/business-units`, { headers })).json()) as { results: unknown[] }).results;
  return { tenant, units } as Organisation;
}

async function signIn(page: Page, company: NewCompany): Promise<void> {
  await openInEnglish(page, '/login');
  await signInWithPassword(page, company.email, password);
  await expect(page).toHaveURL(/\/dashboard$/, { timeout: 15_000 });
}

async function chooseErp(page: Page, label: string): Promise<void> {
  const wizard = page.getByTestId('initial-setup');
  await expect(wizard).toContainText('Welcome to Korvel application!');
  await expect(wizard.getByTestId('setup-next')).toBeDisabled();
  await wizard.getByRole('radio', { name: label, exact: true }).check();
  await wizard.getByTestId('setup-next').click();
}

async function finishAndLand(page: Page, saved = 'Settings saved successfully!'): Promise<void> {
  const wizard = page.getByTestId('initial-setup');
  await expect(wizard.getByTestId('setup-final')).toContainText(saved);
  await wizard.getByTestId('setup-finish').click();
  await expect(page).toHaveURL(/\/dashboard$/);
  await expect(page.getByTestId('dashboard')).toBeVisible({ timeout: 15_000 });
  await expect(page.getByTestId('initial-setup')).toHaveCount(0);
}

test.describe('initial setup', () => {
  test('an e-SLOG company chooses its review flow in its own language and never sees the wizard again', async ({ page }) => {
    const company = await registeredCompany();
    await signIn(page, company);
    const wizard = page.getByTestId('initial-setup');
    await expect(wizard).toContainText('Initial setup');

    // The tool bar's language applies at once and becomes the organisation's language.
    await chooseOption(page, wizard.getByTestId('language-select'), 'Slovenščina');
    await expect(wizard).toContainText('Začetna nastavitev');
    await expect(wizard).toContainText('Dobrodošli v aplikaciji Korvel!');

    await wizard.getByRole('radio', { name: 'Vasco', exact: true }).check();
    await wizard.getByTestId('setup-next').click();
    await expect(wizard.getByTestId('eslog-setup')).toBeVisible();
    await wizard.getByTestId('setup-back').click();
    await expect(wizard.getByRole('radio', { name: 'Vasco', exact: true })).toBeChecked();
    await wizard.getByTestId('setup-next').click();

    await wizard.getByTestId('setup-flow').click();
    await page.getByRole('option', { name: /Confirmation without review|Potrditev brez pregleda|direct_export/ }).click();
    await expect(wizard.getByTestId('setup-flow-caption')).toContainText('takoj po obdelavi');
    await wizard.getByTestId('setup-next').click();
    await finishAndLand(page, 'Nastavitve so uspešno shranjene!');

    const { tenant, units } = await organisation(company);
    expect(tenant).toMatchObject({ integration_type: 'ESLOG', setup_completed: true, language: 'sl' });
    expect(tenant.integration_configuration.processing_configuration.processing_flow).toBe('DIRECT_EXPORT');
    expect(units).toHaveLength(1);
    expect(units[0]).toMatchObject({ name: 'Dobavitelj d.o.o.', vat_id: company.vatId, integration_type: 'ESLOG' });
    expect(units[0].integration_configuration.processing_configuration.processing_flow).toBe('DIRECT_EXPORT');

    await page.reload();
    await expect(page.getByTestId('dashboard')).toBeVisible({ timeout: 15_000 });
    await expect(page.getByTestId('initial-setup')).toHaveCount(0);

    await signOutFromMenu(page);
    await expect(page).toHaveURL(/\/login$/);
    await signInWithPassword(page, company.email, password);
    await expect(page.getByTestId('dashboard')).toBeVisible({ timeout: 15_000 });
    await expect(page.getByTestId('initial-setup')).toHaveCount(0);
  });

  test('a Minimax company saves only credentials Minimax accepts', async ({ page }) => {
    const company = await registeredCompany();
    await signIn(page, company);
    await chooseErp(page, 'Minimax');
    const wizard = page.getByTestId('initial-setup');
    const notice = wizard.getByTestId('minimax-notice');

    await wizard.getByTestId('setup-minimax-test').click();
    await expect(notice).toHaveText('Username and password are required.');

    await wizard.getByLabel('Minimax username').fill('demo.minimax');
    await wizard.getByLabel('Minimax password').fill('not-the-password');
    await wizard.getByTestId('setup-minimax-test').click();
    await expect(notice).toHaveText('Connection failed.');
    await expect(wizard.getByTestId('setup-next')).toBeDisabled();

    await wizard.getByLabel('Minimax password').fill('Minimax!Demo2025');
    await wizard.getByTestId('setup-minimax-test').click();
    await expect(notice).toHaveText('Connection successful!');
    await wizard.getByTestId('setup-next').click();
    await finishAndLand(page);

    const { tenant, units } = await organisation(company);
    expect(tenant).toMatchObject({ integration_type: 'MINIMAX', setup_completed: true });
    expect(tenant.integration_configuration.import_configuration).toEqual({ name: 'MinimaxImportExportConfigurationResponseDto', username: 'demo.minimax' });
    expect(units).toHaveLength(1);
    expect(units[0]).toMatchObject({ integration_type: 'ESLOG', ident: company.vatId });
    expect(units[0].integration_configuration.processing_configuration.processing_flow).toBe('REVIEW_REQUIRED');
  });

  test('OpPIS connects only companies the register knows and users OpPIS knows', async ({ page }) => {
    const company = await registeredCompany();
    await signIn(page, company);
    await chooseErp(page, 'OpPIS');
    const wizard = page.getByTestId('initial-setup');
    const next = wizard.getByTestId('setup-next');

    // A company without a profile starts empty; the register fills it when the VAT id leaves the field.
    await expect(wizard.getByLabel('VAT ID')).toHaveValue('');
    await expect(next).toBeDisabled();
    await wizard.getByLabel('VAT ID').fill(company.vatId);
    await wizard.getByLabel('Billing email').focus();
    await expect(wizard.getByLabel('Company name')).toHaveValue('Dobavitelj d.o.o.');
    await wizard.getByLabel('Billing email').fill('racuni@dobavitelj.example');
    await expect(next).toBeEnabled();

    await wizard.getByLabel('VAT ID').fill('SI99999999');
    await wizard.getByLabel('Billing email').focus();
    await expect(wizard).toContainText('VAT id was not found in the register.');
    await expect(next).toBeDisabled();

    await wizard.getByLabel('VAT ID').fill(company.vatId);
    await wizard.getByLabel('Billing email').focus();
    await expect(next).toBeEnabled();
    await next.click();
    await expect(page.getByText('User not found in OpPIS.')).toBeVisible();
    await expect(wizard.getByTestId('oppis-setup')).toBeVisible();

    const { tenant } = await organisation(company);
    expect(tenant.setup_completed).toBe(false);
    expect(tenant.profile).toMatchObject({ vat_id: company.vatId, billing_email: 'racuni@dobavitelj.example', city: 'Ljubljana' });
  });

  test('the operator works in a tenant that is not set up without being shown its wizard', async ({ page }) => {
    const name = `Brez nastavitve ${Date.now().toString(36)}`;
    const created = await callServiceAs('operator', 'POST', 'tenant', {
      name,
      language: 'sl',
      integration_type: 'ESLOG',
      reject_incomplete_documents: false,
      auto_confirm_eslog_invoices: true,
      integration_configuration: { import_configuration: null, export_configuration: null, processing_configuration: null },
    });
    expect(created.status, await created.clone().text()).toBe(201);
    const tenant = (await created.json()) as { aggregate_id: string; setup_completed: boolean };
    expect(tenant.setup_completed).toBe(false);

    const operator = demoUser('operator');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, operator.name, operator.password);
    await expect(page.getByTestId('dashboard')).toBeVisible({ timeout: 15_000 });
    await chooseOption(page, page.getByTestId('tenant-selector'), name);

    // The wizard would cover the page: the operator's clicks reach the pages behind it.
    await page.getByTestId('drawer-button').click();
    await page.getByTestId('drawer').locator('a[href="/history"]').click();
    await expect(page).toHaveURL(/\/history$/);
    await expect(page.getByTestId('history-table')).toBeVisible();
    await page.getByTestId('tenants-button').click();
    await expect(page).toHaveURL(/\/tenants$/);
    await expect(page.getByTestId('tenant-table')).toContainText(name);
    await expect(page.getByTestId('tenant-selector')).toContainText(name);
    await expect(page.getByTestId('initial-setup')).toHaveCount(0);
    // Nothing of the setup was done on the operator's behalf.
    const stored = (await (await callServiceAs('operator', 'GET', `tenant/${tenant.aggregate_id}`)).json()) as { setup_completed: boolean };
    expect(stored.setup_completed).toBe(false);
  });
});
