import { expect, test } from '@playwright/test';
import { callServiceAs, demoUser, expectSignedInAs, signInWithPassword } from '../support/demo';

interface Unit {
  aggregate_id: string;
  name: string;
}

async function unitsOf(user: string): Promise<Unit[]> {
  return ((await (await callServiceAs(user, 'GET', 'business-units')).json()) as { results: Unit[] }).results;
}

test.describe('a business unit opened from its address', () => {
  test('opens that unit in its dialog, and an unknown id goes back to the list with its message', async ({ page }) => {
    const user = demoUser('bu.admin');
    const [, second] = await unitsOf(user.name);
    await page.goto('/login');
    await signInWithPassword(page, user.name, user.password);
    await expectSignedInAs(page, user.email);
    // The workspace asks a user of several units to choose one.
    await expect(page.getByTestId('business-unit-select').locator('input')).toHaveAttribute('placeholder', 'Izberite poslovno enoto');

    await page.goto(`/settings/business-units/${second.aggregate_id}`);
    await expect(page.getByTestId('unit-name').locator('input')).toHaveValue(second.name);
    await expect(page).toHaveURL(new RegExp(`/settings/business-units/${second.aggregate_id}$`));
    await page.getByTestId('business-unit-dialog-close').click();
    await expect(page).toHaveURL(/\/settings\/business-units$/);

    await page.goto('/settings/business-units/00000000-0000-4000-8000-000000000000');
    // The demo tenant works in Slovenian, and its language wins at start.
    await expect(page.getByText('Poslovna enota ne obstaja.')).toBeVisible();
    await expect(page).toHaveURL(/\/settings\/business-units$/);
  });
});
