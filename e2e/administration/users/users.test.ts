import { expect, test } from '@playwright/test';
import { callServiceAs, chooseOption, expectSignedInAs, signInWithPassword, signOutFromMenu } from '../../support/demo';
import { expectSnackbar, mailedSecret, signInAsTenantAdmin, tenantUnits } from '../administration';

test.describe('user management', () => {
  test('an administrator invites a user, who signs in with the mailed password and sets a new one', async ({ page }) => {
    const invited = { name: 'invited.clerk', email: 'invited.clerk@demo.korvel.example' };
    await signInAsTenantAdmin(page);
    await page.goto('/settings/users');
    const table = page.getByTestId('users-table');
    await expect(table).toContainText('tenant.admin@demo.korvel.example');
    // One's own account cannot be changed here.
    await page.getByTestId('user-menu-tenant.admin').click();
    await expect(page.getByTestId('edit-user')).toHaveClass(/v-list-item--disabled/);
    await page.keyboard.press('Escape');

    await page.getByTestId('new-user').click();
    const dialog = page.getByTestId('user-dialog');
    await dialog.getByTestId('user-name').locator('input').fill(invited.name);
    await dialog.getByTestId('user-email').locator('input').fill(invited.email);
    // A tenant administrator is not offered the operator's role.
    await dialog.getByTestId('user-role').click();
    const roles = page.getByRole('listbox').getByRole('option');
    await expect(roles).toHaveCount(4);
    await expect(roles.last()).toHaveText('Skrbnik organizacije');
    await roles.nth(1).click();

    // Nothing chosen in the picker: nothing is sent.
    await dialog.getByTestId('save-user').click();
    await expect(dialog.getByText('Izbrati morate vsaj eno poslovno enoto (ali vse).')).toBeVisible();
    await dialog.getByLabel('Dovoli vse').check();
    await dialog.getByTestId('save-user').click();
    await expectSnackbar(page, 'Uporabnik je bil uspešno ustvarjen.');
    await expect(dialog).toBeHidden();
    await expect(table).toContainText(invited.email);
    await expect(table).toContainText('Uporabnik za branje in urejanje');

    const temporary = await mailedSecret(invited.email, 'temporary_password');
    await signOutFromMenu(page);
    await expect(page).toHaveURL(/\/login/);
    await signInWithPassword(page, invited.name, temporary);
    await expect(page).toHaveURL(/\/required-password-change$/);
    await page.getByLabel(/^(New password|Novo geslo)$/).fill('Invited!Clerk2026');
    await page.getByLabel(/^(Confirm new password|Potrdite novo geslo)$/).fill('Invited!Clerk2026');
    await page.getByTestId('set-password').click();
    await expectSignedInAs(page, invited.email);
  });

  test('an administrator deactivates and deletes a user, and opens one from its address', async ({ page }) => {
    const leaving = await callServiceAs('tenant.admin', 'POST', 'users', {
      name: 'leaving.clerk',
      email: 'leaving.clerk@demo.korvel.example',
      role: 'BU_READ_ONLY_USER',
      authorized_business_unit_ids: ['*'],
      locale: 'sl',
    });
    expect(leaving.status).toBe(201);
    await signInAsTenantAdmin(page);
    await page.goto('/settings/users');
    const table = page.getByTestId('users-table');
    await expect(table).toContainText('leaving.clerk');

    await page.getByTestId('user-status-leaving.clerk').click();
    await expectSnackbar(page, 'Uporabnik je bil uspešno deaktiviran.');
    await expect(page.getByTestId('user-status-leaving.clerk').locator('input')).not.toBeChecked();
    await page.getByTestId('user-status-leaving.clerk').click();
    await expectSnackbar(page, 'Uporabnik je bil uspešno aktiviran.');

    await page.getByTestId('user-menu-leaving.clerk').click();
    await page.getByTestId('edit-user').click();
    await expect(page).toHaveURL(/\/settings\/users\/[0-9a-f-]+$/);
    const dialog = page.getByTestId('user-dialog');
    await expect(dialog.getByTestId('user-name').locator('input')).toHaveValue('leaving.clerk');
    await expect(dialog.getByTestId('user-name').locator('input')).toBeDisabled();
    await dialog.getByTestId('close-user-dialog').click();
    await expect(page).toHaveURL(/\/settings\/users$/);

    await page.goto('/settings/users/00000000-0000-4000-8000-000000000000');
    await expect(page.getByText('Uporabnik ne obstaja.')).toBeVisible();
    await expect(page).toHaveURL(/\/settings\/users$/);

    await page.getByTestId('user-menu-leaving.clerk').click();
    await page.getByTestId('delete-user').click();
    await page.getByTestId('confirm').click();
    await expectSnackbar(page, 'Uporabnik je bil uspešno izbrisan.');
    await expect(table).not.toContainText('leaving.clerk');
  });

  test('an administrator changes a user\'s role and units, and the saved user is what the service and the form show', async ({ page }) => {
    const created = await callServiceAs('tenant.admin', 'POST', 'users', {
      name: 'moving.clerk',
      email: 'moving.clerk@demo.korvel.example',
      role: 'BU_READ_ONLY_USER',
      authorized_business_unit_ids: ['*'],
      locale: 'sl',
    });
    expect(created.status).toBe(201);
    const { aggregate_id: id } = (await created.json()) as { aggregate_id: string };
    const unit = (await tenantUnits()).find((candidate) => candidate.name === 'Demo – e-SLOG v mapo')!;
    await signInAsTenantAdmin(page);
    await page.goto('/settings/users');
    const table = page.getByTestId('users-table');
    const row = table.locator('tr', { hasText: 'moving.clerk@demo.korvel.example' });
    await expect(row).toContainText('Uporabnik samo za branje');

    await page.getByTestId('user-menu-moving.clerk').click();
    await page.getByTestId('edit-user').click();
    const dialog = page.getByTestId('user-dialog');
    await expect(dialog.getByLabel('Dovoli vse')).toBeChecked();
    await chooseOption(page, dialog.getByTestId('user-role'), 'Uporabnik za branje in urejanje');
    // From every unit to one: "all" off, then the one unit's box.
    await dialog.getByLabel('Dovoli vse').uncheck();
    await dialog.getByRole('checkbox', { name: unit.name, exact: true }).check();
    await expect(dialog.getByTestId('authorized-count')).toContainText('1/');
    await dialog.getByTestId('save-user').click();
    await expectSnackbar(page, 'Uporabnik je bil uspešno urejen.');
    await expect(dialog).toBeHidden();
    await expect(row).toContainText('Uporabnik za branje in urejanje');

    const saved = (await (await callServiceAs('tenant.admin', 'GET', `users/${id}/`)).json()) as { role: string; authorized_business_unit_ids: string[]; email: string };
    expect(saved).toMatchObject({ role: 'BU_USER', authorized_business_unit_ids: [unit.aggregate_id], email: 'moving.clerk@demo.korvel.example' });

    // Opened again, the form starts from what was saved.
    await page.getByTestId('user-menu-moving.clerk').click();
    await page.getByTestId('edit-user').click();
    await expect(dialog.getByTestId('user-role')).toContainText('Uporabnik za branje in urejanje');
    await expect(dialog.getByLabel('Dovoli vse')).not.toBeChecked();
    await expect(dialog.getByRole('checkbox', { name: unit.name, exact: true })).toBeChecked();
  });
});
