import { expect, test, type Page } from '@playwright/test';
import { callServiceAs, serviceOrigin } from '../../support/demo';
import { textPdfDocument } from '../../support/documents';
import { expectSnackbar, signInAsTenantAdmin, type Unit } from '../administration';

const run = Date.now().toString(36);

async function createUnit(name: string): Promise<Unit> {
  const answer = await callServiceAs('tenant.admin', 'POST', 'business-units', {
    name,
    vat_id: 'SI12345679',
    integration_type: 'ESLOG',
    integration_configuration: {
      export_configuration: { name: 'ApiExportConfigurationDto', export_eslog_envelope: false },
      processing_configuration: { name: 'ProcessingConfigurationDto', processing_flow: 'REVIEW_REQUIRED' },
    },
  });
  expect(answer.status, await answer.clone().text()).toBe(201);
  return (await answer.json()) as Unit;
}

async function submit(unit: Unit, fileName: string): Promise<void> {
  const document = textPdfDocument(fileName, `${run}-7`);
  const answer = await callServiceAs('tenant.admin', 'POST', 'v1/process-invoice', {
    base64file: document.buffer.toString('base64'),
    file_name: document.name,
    business_unit_id: unit.aggregate_id,
  });
  expect(answer.status, await answer.clone().text()).toBe(201);
}

/** The new-document mails the local service wrote for this address, by their text. */
async function newDocumentMails(address: string): Promise<string[]> {
  const answer = await fetch(`${serviceOrigin}/__test__/codes?email=${encodeURIComponent(address)}`);
  const { results } = (await answer.json()) as { results: { kind: string; code: string }[] };
  return results.filter((message) => message.kind === 'new_document').map((message) => message.code);
}

/** Enters the addresses into a notification block and switches its new-document mails on. */
async function notifyAbout(page: Page, block: ReturnType<Page['getByTestId']>, address: string): Promise<void> {
  const emails = block.getByTestId('notification-emails').locator('input');
  await emails.fill(address);
  await emails.press('Enter');
  await expect(block.getByTestId('notification-emails')).toContainText(address);
  const newDocuments = block.getByTestId('notify-new-document').locator('input');
  if (!(await newDocuments.isChecked())) await newDocuments.check();
}

test.describe('notification settings', () => {
  let before: unknown;
  test.beforeAll(async () => {
    before = ((await (await callServiceAs('tenant.admin', 'GET', 'tenant/me')).json()) as { notification_configuration: unknown }).notification_configuration;
  });
  test.afterAll(async () => {
    const answer = await callServiceAs('tenant.admin', 'PATCH', 'tenant', { notification_configuration: before });
    expect(answer.status).toBe(200);
  });

  test("a new document is mailed to the tenant's addresses, or to a unit's own when it has them", async ({ page }) => {
    test.setTimeout(120_000);
    const tenantAddress = `racuni-${run}@demo.example`;
    const unitAddress = `enota-${run}@demo.example`;
    const following = await createUnit(`Obvestila podjetja ${run}`);
    const ownSettings = await createUnit(`Lastna obvestila ${run}`);

    await signInAsTenantAdmin(page);
    await page.goto('/settings/tenant');
    await notifyAbout(page, page.getByTestId('notification-settings'), tenantAddress);
    await page.getByTestId('tenant-save').click();
    await expectSnackbar(page, 'Organizacija je bila uspešno posodobljena.');

    await page.goto(`/settings/business-units/${ownSettings.aggregate_id}`);
    const dialog = page.getByTestId('business-unit-dialog');
    const block = dialog.getByTestId('notification-settings');
    await block.getByTestId('use-tenant-defaults').locator('input').uncheck();
    await notifyAbout(page, block, unitAddress);
    await dialog.getByTestId('unit-save').click();
    await expect(dialog).toHaveCount(0);

    await submit(following, `podjetje-${run}.pdf`);
    await submit(ownSettings, `enota-${run}.pdf`);
    await expect.poll(() => newDocumentMails(tenantAddress), { timeout: 30_000 }).toContainEqual(expect.stringContaining(`podjetje-${run}.pdf`));
    await expect.poll(() => newDocumentMails(unitAddress), { timeout: 30_000 }).toContainEqual(expect.stringContaining(`enota-${run}.pdf`));
    // Each unit's mail goes only where its settings say.
    expect(await newDocumentMails(tenantAddress)).not.toContainEqual(expect.stringContaining(`enota-${run}.pdf`));
    expect(await newDocumentMails(unitAddress)).not.toContainEqual(expect.stringContaining(`podjetje-${run}.pdf`));
  });
});
