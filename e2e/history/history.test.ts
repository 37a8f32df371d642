import { expect, test, type Page } from '@playwright/test';
import { chooseOption, either, signedInPage } from '../support/demo';
import { confirmAsExtracted, createFolderUnit, statusOf, submittedInvoices, type InvoiceRecord } from '../support/invoices';


const rows = (page: Page) => page.locator('[data-testid="history-table"] tbody tr');
const rowOf = (page: Page, invoiceId: string) => rows(page).filter({ has: page.getByTestId(`history-row-${invoiceId}`) });

async function filterByUnit(page: Page, unitName: string): Promise<void> {
  await chooseOption(page, page.getByTestId('filter-business-unit'), unitName);
  await page.getByTestId('filter-apply').click();
}

test.describe('the History page', () => {
  test.setTimeout(180_000);
  const run = Date.now().toString(36);
  const names = Array.from({ length: 12 }, (_, index) => `hist-${run}-${String(index).padStart(2, '0')}.pdf`);
  let unit: { id: string; name: string };
  let invoices: InvoiceRecord[] = [];

  test.beforeAll(async () => {
    unit = await createFolderUnit('tenant.admin', 'DIRECT_EXPORT', '/tmp/korvel-e2e-history');
    invoices = await submittedInvoices('tenant.admin', unit.id, names, 'CONFIRMED');
  });

  test('filters by business unit, pages, searches and validates the dates', async ({ browser }) => {
    const page = await signedInPage(browser, 'tenant.admin');
    await page.goto('/history');
    await expect(page.getByTestId('history')).toBeVisible();
    await filterByUnit(page, unit.name);

    await expect(rows(page)).toHaveCount(10);
    // Newest first.
    await expect(rows(page).first()).toContainText(names[11]);
    await page.getByTestId('next-page').click();
    await expect(rows(page)).toHaveCount(2);
    await expect(rows(page).last()).toContainText(names[0]);
    await chooseOption(page, page.getByTestId('items-per-page'), '25');
    await expect(rows(page)).toHaveCount(12);
    await expect(page.getByTestId('page-range')).toHaveText('1 - 12');

    await page.getByTestId('search-text').locator('input').fill(names[7].slice(0, -4));
    await page.getByTestId('search').click();
    await expect(rows(page)).toHaveCount(1);
    await expect(rows(page).first()).toContainText(names[7]);
    await expect(rows(page).first()).toContainText(either('Potrjen', 'Confirmed'));

    // Applying the filter drops the search again.
    await page.getByTestId('filter-apply').click();
    await expect(page.getByTestId('search-text').locator('input')).toHaveValue('');
    await expect(rows(page)).toHaveCount(12);

    await page.getByTestId('filter-date-from').locator('input').fill('10.12.2026');
    await page.getByTestId('filter-date-to').locator('input').fill('01.12.2026');
    await expect(page.getByTestId('filter-apply')).toBeDisabled();
    await page.getByTestId('filter-date-to').locator('input').fill('31.12.2099');
    await expect(page.getByTestId('filter-apply')).toBeEnabled();
    await page.getByTestId('filter-clear').click();
    await expect(page.getByTestId('filter-date-from').locator('input')).toHaveValue('');
    await page.screenshot({ path: test.info().outputPath('history.png') });
  });

  test('opens an invoice from its row and from its address, with its data and events', async ({ browser }) => {
    const page = await signedInPage(browser, 'tenant.admin');
    const invoice = invoices[3];
    await page.goto(`/history/${invoice.aggregate_id}`);
    const dialog = page.getByTestId('invoice-dialog');
    await expect(page.getByTestId('fact-file-name')).toHaveText(names[3]);
    await expect(page.getByTestId('fact-id')).toHaveText(invoice.aggregate_id);
    await expect(page.getByTestId('detail-document-type')).toHaveText(either('Račun', 'Invoice'));
    // The page follows the invoice into its business unit.
    await expect(rowOf(page, invoices[11].aggregate_id)).toBeVisible();

    await page.getByTestId('tab-events').click();
    await expect(page.getByTestId('event-ReceivedInvoiceCreated')).toBeVisible();
    await expect(page.getByTestId('event-ReceivedInvoiceConfirmed')).toContainText(either('Potrjen', 'Confirmed'));
    await page.getByTestId('event-ReceivedInvoiceConfirmed').click();
    await expect(page.getByTestId('event-json').locator('textarea')).toHaveValue(/"name": "ReceivedInvoiceConfirmed"/);
    await page.screenshot({ path: test.info().outputPath('invoice-dialog.png') });

    await page.getByTestId('close-invoice-dialog').click();
    await expect(page).toHaveURL(/\/history$/);
    await rowOf(page, invoices[5].aggregate_id).click();
    await expect(page).toHaveURL(new RegExp(`/history/${invoices[5].aggregate_id}$`));
    await expect(page.getByTestId('fact-file-name')).toHaveText(names[5]);
    // Reopened, the dialog starts on its data again.
    await expect(page.getByTestId('invoice-data')).toBeVisible();
    await expect(dialog.getByTestId('invoice-events')).toHaveCount(0);

    await page.goto('/history/00000000-0000-4000-8000-000000000000');
    await expect(page.getByText(either('Račun ne obstaja.', 'Invoice does not exist.'))).toBeVisible();
    await expect(page).toHaveURL(/\/history$/);
  });

  test('offers each action to the roles allowed to use it', async ({ browser }) => {
    const reader = await signedInPage(browser, 'bu.readonly');
    await reader.goto('/history');
    await expect(rows(reader).first()).toBeVisible();
    await rows(reader).first().getByTestId('invoice-actions').click();
    await expect(reader.getByTestId('action-moveToWaitingReview')).toHaveClass(/v-list-item--disabled/);
    await expect(reader.getByTestId('action-export')).toHaveClass(/v-list-item--disabled/);
    await expect(reader.getByTestId('action-retryExtraction')).toHaveCount(0);
    await reader.keyboard.press('Escape');
    await rows(reader).first().click();
    await reader.getByTestId('tab-events').click();
    await expect(reader.getByTestId('event-ReceivedInvoiceCreated')).toBeVisible();
    await reader.getByTestId('event-ReceivedInvoiceCreated').click();
    await expect(reader.getByText('Event ID', { exact: false }).or(reader.getByText('ID dogodka', { exact: false })).first()).toBeVisible();
    await expect(reader.getByTestId('event-json')).toHaveCount(0);

    const clerk = await signedInPage(browser, 'bu.user');
    await clerk.goto('/history');
    await expect(rows(clerk).first()).toBeVisible();
    // A document of the demo unit, confirmed as a clerk would in the review.
    const firstId = (await rows(clerk).first().locator('[data-testid^="history-row-"]').getAttribute('data-testid'))!.replace('history-row-', '');
    await confirmAsExtracted('bu.user', firstId);
    await clerk.getByTestId('filter-apply').click();
    await rowOf(clerk, firstId).getByTestId('invoice-actions').click();
    await clerk.getByTestId('action-moveToWaitingReview').click();
    await expect(clerk.getByText(either('Račun je vrnjen med račune, ki čakajo na pregled.', 'Invoice was moved back to waiting review.'))).toBeVisible();
    await expect(rowOf(clerk, firstId)).toContainText(either('Čaka na pregled', 'Waiting review'));
    expect(await statusOf('bu.user', firstId)).toBe('WAITING_REVIEW');
  });
});
