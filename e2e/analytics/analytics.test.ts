import { expect, test, type Page } from '@playwright/test';
import { callServiceAs, chooseOption, either, serviceOrigin, signedInPage } from '../support/demo';
import { textPdf } from '../../client/test/pdfFixture';

// The demo tenant's documents all arrive today; the previous month holds only what this test
// puts there, so its figures are exact.

interface Unit {
  aggregate_id: string;
  name: string;
}

function previousMonthDay(day: number): string {
  const now = new Date();
  const date = new Date(Date.UTC(now.getFullYear(), now.getMonth() - 1, day, 10));
  return date.toISOString();
}

/** A real document of `pages` pages received by `unit`, its receipt then moved to `at`. */
async function receive(unit: Unit, pages: number, at: string): Promise<void> {
  const pdf = textPdf(...Array.from({ length: pages }, (_, page) => [`Stran ${page + 1}`]));
  const answer = await callServiceAs('tenant.admin', 'POST', 'v1/process-invoice', {
    base64file: Buffer.from(pdf).toString('base64'),
    file_name: `poraba-${pages}.pdf`,
    business_unit_id: unit.aggregate_id,
  });
  expect(answer.status).toBe(201);
  const { aggregate_id } = (await answer.json()) as { aggregate_id: string };
  const moved = await fetch(`${serviceOrigin}/__test__/usage/${aggregate_id}`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ received_at: at }),
  });
  expect(moved.status).toBe(204);
}

const chip = (page: Page, id: string) => page.getByTestId(id);

test.describe('usage and trends', () => {
  test.setTimeout(120_000);

  test('a tenant administrator sees the seeded figures for the previous month and one unit', async ({ browser }) => {
    const units = ((await (await callServiceAs('tenant.admin', 'GET', 'business-units')).json()) as { results: Unit[] }).results;
    const [first, second] = units;
    await receive(first!, 1, previousMonthDay(10));
    await receive(first!, 3, previousMonthDay(10));
    await receive(second!, 2, previousMonthDay(12));

    const page = await signedInPage(browser, 'tenant.admin', { viewport: { width: 1400, height: 1000 } });
    await page.getByTestId('drawer-button').click();
    await page.getByTestId('drawer').getByText(either('Analitika', 'Analytics')).click();
    await expect(page).toHaveURL(/\/analytics$/);
    // Today's demo documents fill the current month and both charts.
    await expect(page.getByTestId('bar-chart')).toBeVisible();
    await expect(page.getByTestId('line-chart')).toBeVisible();

    await page.getByTestId('period-previous_month').click();
    await expect(chip(page, 'total-documents')).toHaveText(/:\s*3$/);
    await expect(chip(page, 'total-pages')).toHaveText(/:\s*6$/);
    const breakdown = page.getByTestId('business-unit-breakdown');
    await expect(breakdown.getByRole('row').filter({ hasText: first!.name })).toContainText(/2\s*4\s*2\.0.*66\.7%/);
    await expect(breakdown.getByRole('row').filter({ hasText: second!.name })).toContainText(/1\s*2\s*2\.0.*33\.3%/);

    await chooseOption(page, page.getByTestId('analytics-business-unit'), second!.name);
    await page.getByTestId('analytics-filter').click();
    await expect(chip(page, 'total-documents')).toHaveText(/:\s*1$/);
    await expect(chip(page, 'total-pages')).toHaveText(/:\s*2$/);
    await expect(breakdown.getByRole('row')).toHaveCount(2); // the heading and the one unit
    await expect(page.getByTestId('analytics-filter')).toBeEnabled();
    await page.screenshot({ path: test.info().outputPath('analytics.png'), fullPage: true });
  });

  test('reversed dates stop the filter; a refused period keeps the figures shown', async ({ browser }) => {
    const page = await signedInPage(browser, 'tenant.admin', { viewport: { width: 1400, height: 1000 } });
    await page.goto('/analytics');
    await expect(chip(page, 'total-documents')).toBeVisible();
    const shown = await chip(page, 'total-documents').textContent();

    const from = page.getByTestId('analytics-date-from').locator('input');
    const to = page.getByTestId('analytics-date-to').locator('input');
    await from.fill('10.03.2025');
    await to.fill('01.03.2025');
    await to.blur();
    await expect(page.getByText(either('10.03.2025 ali kasneje', '10.03.2025 or later'))).toBeVisible();
    await expect(page.getByTestId('analytics-filter')).toBeDisabled();

    // Longer than the service answers for.
    await from.fill('01.01.2024');
    await to.fill('31.12.2025');
    await to.blur();
    await page.getByTestId('analytics-filter').click();
    await expect(page.getByText(either('Dnevnih podatkov o uporabi ni bilo mogoče pridobiti', 'Failed to fetch daily usage data'))).toBeVisible();
    await expect(chip(page, 'total-documents')).toHaveText(shown!);

    await page.getByTestId('analytics-clear').click();
    await expect(page.getByTestId('daily-empty')).toBeVisible();
    await expect(page.getByTestId('trends-empty')).toBeVisible();
  });

  test('a business-unit user cannot open the page', async ({ browser }) => {
    const page = await signedInPage(browser, 'bu.user', { viewport: { width: 1400, height: 1000 } });
    await page.goto('/analytics');
    await expect(page).not.toHaveURL(/\/analytics$/);
    await expect(page.getByTestId('analytics-page')).toHaveCount(0);
  });
});
