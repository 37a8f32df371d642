import { expect, test } from '@playwright/test';
import { callServiceAs, signedInPage } from '../support/demo';
import { admin, confirmRequests, createUnit, fieldInput, invoiceLines, openDocument, submitted, type Unit } from '../support/review';

const run = Date.now().toString(36);

// The client speaks the tenant's language from its start; each case sets it first.
const setTenantLanguage = async (language: string) => {
  const answer = await callServiceAs(admin, 'PATCH', 'tenant', { language });
  expect(answer.status, await answer.clone().text()).toBe(200);
};

test.describe('confirming as a new user would', () => {
  test.setTimeout(180_000);
  let unit: Unit;

  test.beforeAll(async () => {
    unit = await createUnit(`Potrjevanje ${run}`);
  });
  test.afterAll(async () => {
    await setTenantLanguage('sl');
  });

  for (const { language, total, required, success } of [
    { language: 'en', total: '1,525.00', required: 'This field is required.', success: 'Invoice was successfully confirmed' },
    { language: 'sl', total: '1.525,00', required: 'Polje je obvezno.', success: 'Račun je bil uspešno potrjen' },
  ]) {
    test(`in ${language}: an extracted total over a thousand confirms, and an empty required field says so beside itself`, async ({ browser }) => {
      const record = await submitted(unit, `tisoc-${language}-${run}.pdf`, invoiceLines(`T-${language}-${run}`, undefined, '1.250,00', '275,00', '1.525,00'));
      await setTenantLanguage(language);
      const page = await signedInPage(browser, admin, { viewport: { width: 1400, height: 800 } });
      const sent = confirmRequests(page);
      await openDocument(page, record.aggregate_id);
      await expect(fieldInput(page, 'total_amount')).toHaveValue(total);

      // Extraction finds no date of receipt: Confirm names the empty field where the user sees it.
      const received = page.locator('[data-field-key="received_at_date"]');
      await expect(fieldInput(page, 'received_at_date')).toHaveValue('');
      await page.getByTestId('confirm-invoice').click();
      await expect(received.getByText(required)).toBeVisible();
      await expect(received.getByText(required)).toBeInViewport();
      await expect(fieldInput(page, 'received_at_date')).toBeFocused();
      expect(sent).toHaveLength(0);

      // A date typed and confirmed at once, without a pause, is confirmed with it.
      await fieldInput(page, 'received_at_date').fill('01.12.2026');
      await page.getByTestId('confirm-invoice').click();
      await expect(page.getByText(success)).toBeVisible();
      expect(sent).toHaveLength(1);
      const fields = Object.fromEntries(sent[0].details.fields.map((field) => [field.name, field.value]));
      expect(fields.total_amount[0].value).toBe('1525.00');
      expect(fields.received_at_date[0].value).toBe('2026-12-01');
      await page.context().close();
    });
  }
});
