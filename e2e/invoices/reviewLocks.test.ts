import { expect, test, type Page } from '@playwright/test';
import { either, signedInPage } from '../support/demo';
import { admin, confirmRequests, createUnit, fieldInput, invoiceLines, invoiceRecord, openDocument, submitted, type Unit } from '../support/review';

const run = Date.now().toString(36);

/** The lock a document's review holds, as the service sees it. */
async function expectStatus(id: string, status: string): Promise<void> {
  await expect.poll(async () => (await invoiceRecord(id)).status, { timeout: 10_000 }).toBe(status);
}

async function showUnitList(page: Page, unit: Unit): Promise<void> {
  await page.getByTestId('business-unit-select').click();
  // An entry also shows how many documents wait in the unit.
  await page.getByRole('option', { name: unit.name }).click();
}

test.describe('the review lock and the open document', () => {
  test.setTimeout(180_000);
  let unit: Unit;

  test.beforeAll(async () => {
    unit = await createUnit(`Zaklepi ${run}`);
  });

  test('leaving the document through the menu entry of the workspace gives its lock back', async ({ browser }) => {
    const record = await submitted(unit, `meni-${run}.pdf`, invoiceLines(`L-${run}`));
    const page = await signedInPage(browser, admin);
    await openDocument(page, record.aggregate_id);
    await expectStatus(record.aggregate_id, 'IN_REVIEW');

    await page.getByTestId('drawer-button').click();
    await page.getByTestId('drawer').locator('a[href="/dashboard"]').click();
    await expect(page).toHaveURL(/\/dashboard$/);
    await expect(page.getByTestId('select-invoice')).toBeVisible();
    await expectStatus(record.aggregate_id, 'WAITING_REVIEW');
  });

  test('a document opened while the one before is still loading wins, and the older one is given back', async ({ browser }) => {
    const first = await submitted(unit, `prvi-${run}.pdf`, invoiceLines(`P-${run}`));
    const second = await submitted(unit, `drugi-${run}.pdf`, invoiceLines(`Q-${run}`));
    const page = await signedInPage(browser, admin);
    await showUnitList(page, unit);

    // The first document's answer is held back until the second one is on screen.
    let releaseFirst!: () => void;
    const firstHeld = new Promise<void>((resolve) => (releaseFirst = resolve));
    let firstAnswered!: () => void;
    const firstDone = new Promise<void>((resolve) => (firstAnswered = resolve));
    await page.route(new RegExp(`/received-invoices/${first.aggregate_id}\\?put_in_review=true`), async (route) => {
      const response = await route.fetch();
      await firstHeld;
      await route.fulfill({ response });
      firstAnswered();
    });

    await page.getByTestId(`invoice-item-${first.aggregate_id}`).click();
    await expect(page).toHaveURL(new RegExp(`/dashboard/${first.aggregate_id}$`));
    await expectStatus(first.aggregate_id, 'IN_REVIEW');
    await page.getByTestId(`invoice-item-${second.aggregate_id}`).click();
    await expect(page).toHaveURL(new RegExp(`/dashboard/${second.aggregate_id}$`));
    await expect(page.getByTestId('pdf-viewer-title')).toHaveText(`drugi-${run}.pdf`, { timeout: 15_000 });

    releaseFirst();
    await firstDone;
    await expectStatus(first.aggregate_id, 'WAITING_REVIEW');
    // The late answer changes nothing on screen.
    await page.waitForTimeout(1_000);
    await expect(page).toHaveURL(new RegExp(`/dashboard/${second.aggregate_id}$`));
    await expect(page.getByTestId('pdf-viewer-title')).toHaveText(`drugi-${run}.pdf`);
    expect((await invoiceRecord(second.aggregate_id)).status).toBe('IN_REVIEW');
  });

  test('a second click on Confirm while the first one waits confirms once, without an error', async ({ browser }) => {
    const record = await submitted(unit, `dvojni-${run}.pdf`, invoiceLines(`K-${run}`));
    const page = await signedInPage(browser, admin);
    const sent = confirmRequests(page);
    await openDocument(page, record.aggregate_id);
    for (const key of ['invoice_date', 'received_at_date', 'service_date', 'payment_due_date']) {
      if (!(await fieldInput(page, key).inputValue())) await fieldInput(page, key).fill('01.12.2026');
    }
    await page.waitForTimeout(400);
    await page.getByTestId('confirm-invoice').dblclick();
    await expect(page.getByText(either('Račun je bil uspešno potrjen', 'Invoice was successfully confirmed'))).toBeVisible();
    await expect(page).toHaveURL(/\/dashboard$/);
    await page.waitForTimeout(1_000);
    expect(sent).toHaveLength(1);
    await expect(page.getByText(either('Napaka pri potrjevanju', 'Error confirming invoice'))).toHaveCount(0);
  });
});
