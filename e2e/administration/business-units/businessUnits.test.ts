import { expect, test, type Page } from '@playwright/test';
import { callServiceAs, chooseOption, demoUser, expectSignedInAs, signInWithPassword } from '../../support/demo';

interface Unit {
  aggregate_id: string;
  name: string;
  ident: string;
  active: boolean;
  inbox_email: string | null;
  integration_type: string;
  integration_configuration: { import_configuration: { email?: string } | null; export_configuration: { name: string; email?: string } | null };
}

const admin = demoUser('bu.admin');

async function units(): Promise<Unit[]> {
  return ((await (await callServiceAs('tenant.admin', 'GET', 'business-units')).json()) as { results: Unit[] }).results;
}

async function unitNamed(name: string): Promise<Unit> {
  const unit = (await units()).find((candidate) => candidate.name === name);
  if (!unit) throw new Error(`No unit ${name}`);
  return unit;
}

// The demo tenant works in Slovenian, and its language wins at start.
async function openBusinessUnits(page: Page, user = admin): Promise<void> {
  await page.goto('/login');
  await signInWithPassword(page, user.name, user.password);
  await expectSignedInAs(page, user.email);
  await page.goto('/settings/business-units');
  await expect(page.getByTestId('business-unit-table')).toBeVisible();
}

const row = (page: Page, name: string) => page.getByTestId('business-unit-table').locator('tbody tr', { hasText: name });
// The visible input: a select also holds a hidden one with its value.
const field = (page: Page, testId: string) => page.getByTestId(testId).locator('input:not([type="hidden"])');

async function openRowMenu(page: Page, name: string): Promise<void> {
  await row(page, name).getByRole('button').last().click();
}

test.describe('business units in the settings', () => {
  test('a unit administrator adds an e-SLOG unit with its import mailbox and e-mail export', async ({ page }) => {
    await openBusinessUnits(page);
    // A Minimax tenant adds units by hand as e-SLOG units; the ident column is only for Infor tenants.
    await expect(page.getByTestId('business-unit-table').getByRole('columnheader', { name: 'ID poslovne enote' })).toHaveCount(0);
    await page.getByTestId('add-business-unit').click();
    const dialog = page.getByTestId('business-unit-dialog');
    await expect(dialog.getByText('Dodaj poslovno enoto')).toBeVisible();
    await expect(dialog.getByTestId('unit-integration-type')).toContainText('eSlog');
    await expect(dialog.getByTestId('unit-ident')).toHaveCount(0);

    await field(page, 'unit-vat-id').fill('SI76543210');
    await field(page, 'unit-name').fill('Podružnica Maribor');
    // A mailbox another unit has is refused by the service's check, and Save waits for a good one.
    await field(page, 'import-email').fill('demo-eslog');
    await expect(dialog.getByText('Ta e-naslov je že zaseden. Izberite drug e-naslov.')).toBeVisible();
    await expect(page.getByTestId('unit-save')).toBeDisabled();
    await field(page, 'import-email').fill('maribor');
    await expect(dialog.getByText('Ta e-naslov je že zaseden.', { exact: false })).toHaveCount(0);
    await expect(page.getByTestId('unit-save')).toBeEnabled();

    // In a browser there is no folder to pick: folder export is for the desktop application.
    await chooseOption(page, page.getByTestId('export-type'), 'Mapa na računalniku');
    await expect(field(page, 'export-path')).toBeDisabled();
    await expect(page.getByTestId('choose-folder')).toBeDisabled();
    await chooseOption(page, page.getByTestId('export-type'), 'E-pošta');

    await page.getByTestId('unit-save').click();
    await expect(dialog.getByText('Polje je obvezno.')).toBeVisible();
    await field(page, 'export-email').fill('knjigovodstvo@maribor.example');
    await page.getByTestId('unit-save').click();

    await expect(page.getByText('Poslovna enota je bila uspešno dodana/urejena.')).toBeVisible();
    await expect(dialog).toHaveCount(0);
    await expect(row(page, 'Podružnica Maribor')).toContainText('maribor@inbox.korvel.example');
    const created = await unitNamed('Podružnica Maribor');
    expect(created).toMatchObject({ integration_type: 'ESLOG', inbox_email: 'maribor@inbox.korvel.example', ident: '', active: true });
    expect(created.integration_configuration.export_configuration).toMatchObject({ name: 'EmailExportConfigurationDto', email: 'knjigovodstvo@maribor.example' });
  });

  test('edits an Infor unit and checks the Minimax connection of a Minimax unit', async ({ page }) => {
    // The unit administrator is authorized for the e-SLOG and Minimax units only.
    await openBusinessUnits(page, demoUser('tenant.admin'));
    const infor = await unitNamed('Demo – Infor');
    await openRowMenu(page, 'Demo – Infor');
    await page.getByTestId('unit-edit').click();
    await expect(page).toHaveURL(new RegExp(`/settings/business-units/${infor.aggregate_id}$`));
    const dialog = page.getByTestId('business-unit-dialog');
    await expect(dialog.getByText('Uredi poslovno enoto')).toBeVisible();
    await expect(field(page, 'unit-ident')).toBeEnabled();
    await expect(field(page, 'unit-integration-type')).toBeDisabled();
    await field(page, 'outlook-email').fill('prejeti@infor-demo.example');
    await page.getByTestId('unit-save').click();
    await expect(page.getByText('Poslovna enota je bila uspešno dodana/urejena.')).toBeVisible();
    await expect(page).toHaveURL(/\/settings\/business-units$/);
    expect((await unitNamed('Demo – Infor')).integration_configuration.import_configuration).toMatchObject({ email: 'prejeti@infor-demo.example' });

    await openRowMenu(page, 'Demo d.o.o. (Minimax)');
    await page.getByTestId('unit-edit').click();
    await expect(field(page, 'unit-ident')).toBeDisabled();
    await page.getByTestId('minimax-send-eslog').locator('input').check();
    await page.getByTestId('unit-save').click();
    await expect(dialog.getByText('Polje je obvezno.')).toBeVisible();
    await page.getByTestId('minimax-check').click();
    await expect(page.getByTestId('minimax-connection')).toHaveText('Povezava z Minimaxom je uspela, prenesenih dobaviteljev: 2');
    await page.getByTestId('unit-cancel').click();
    await expect(dialog).toHaveCount(0);
  });

  test('filters by name, switches a unit off and on, and deletes one after confirmation', async ({ page }) => {
    const doomed = await (await callServiceAs(admin.name, 'POST', 'business-units', { name: 'Za izbris d.o.o.', ident: '', integration_type: 'ESLOG' })).json() as Unit;
    await openBusinessUnits(page);
    await page.getByTestId('business-unit-filter').locator('input').fill('izbris');
    await expect(page.getByTestId('business-unit-table').locator('tbody tr')).toHaveCount(1);

    const switchInput = page.getByTestId(`unit-active-${doomed.aggregate_id}`).locator('input');
    await expect(switchInput).toBeChecked();
    await page.getByTestId(`unit-active-${doomed.aggregate_id}`).click();
    await expect(page.getByText('Poslovna enota je bila uspešno deaktivirana.')).toBeVisible();
    await expect(switchInput).not.toBeChecked();
    expect((await unitNamed('Za izbris d.o.o.')).active).toBe(false);
    await page.getByTestId(`unit-active-${doomed.aggregate_id}`).click();
    await expect(page.getByText('Poslovna enota je bila uspešno aktivirana.')).toBeVisible();
    await expect(switchInput).toBeChecked();

    await openRowMenu(page, 'Za izbris d.o.o.');
    await page.getByTestId('unit-delete').click();
    const confirmation = page.getByTestId('confirmation-dialog');
    await expect(confirmation.getByText('Izbriši poslovno enoto')).toBeVisible();
    await expect(confirmation).toContainText('Za izbris d.o.o.');
    await confirmation.getByTestId('confirm').click();
    await expect(page.getByText('Poslovna enota je bila uspešno izbrisana.')).toBeVisible();
    await expect(page.getByTestId('business-unit-table').locator('tbody tr', { hasText: 'Za izbris' })).toHaveCount(0);
    expect((await units()).map((unit) => unit.name)).not.toContain('Za izbris d.o.o.');
  });

  test('creates units from the Minimax organisations that have none', async ({ page }) => {
    await openBusinessUnits(page);
    await page.getByTestId('minimax-sync').click();
    const dialog = page.getByTestId('minimax-sync-dialog');
    await dialog.getByTestId('minimax-fetch').click();
    const organisations = dialog.getByTestId('minimax-organizations').locator('tbody tr');
    await expect(organisations).toHaveCount(3);
    // Organisations still without a unit come first; the one with a unit is marked and cannot be chosen.
    await expect(organisations.nth(2)).toContainText('100001');
    await expect(organisations.nth(2).getByTestId('state-CREATED')).toBeVisible();
    await expect(organisations.nth(2).locator('input[type=checkbox]')).toBeDisabled();

    await organisations.filter({ hasText: 'Brez dostopa d.o.o.' }).locator('input[type=checkbox]').check();
    await organisations.filter({ hasText: 'Demo Trgovina d.o.o.' }).locator('input[type=checkbox]').check();
    await dialog.getByTestId('minimax-create').click();
    await expect(organisations.filter({ hasText: 'Demo Trgovina d.o.o.' }).getByTestId('state-CREATED')).toBeVisible();
    await expect(organisations.filter({ hasText: 'Brez dostopa d.o.o.' }).getByTestId('state-NO_API_ACCESS')).toBeVisible();
    await expect(dialog.getByTestId('minimax-create')).toBeDisabled();
    await dialog.getByTestId('minimax-sync-close').click();

    await expect(row(page, 'Demo Trgovina d.o.o.')).toContainText('Minimax');
    expect(await unitNamed('Demo Trgovina d.o.o.')).toMatchObject({ ident: '100002', integration_type: 'MINIMAX' });
    expect((await units()).map((unit) => unit.name)).not.toContain('Brez dostopa d.o.o.');
  });
});
