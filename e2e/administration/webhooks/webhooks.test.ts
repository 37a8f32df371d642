import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { expect, test } from '@playwright/test';
import { textPdfDocument } from '../../support/documents';
import { callServiceAs } from '../../support/demo';
import { expectSnackbar, setDeveloperMode, signInAsTenantAdmin, tenantUnits } from '../administration';

interface Invocation {
  successful: boolean;
  number_of_invocations: number;
}

/** A receiver on loopback that answers 200, or 500 while `failing`. */
function startReceiver() {
  const received: { path: string; body: string }[] = [];
  const state = { failing: false };
  const server: Server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk: Buffer) => (body += chunk.toString()));
    request.on('end', () => {
      received.push({ path: request.url ?? '', body });
      response.statusCode = state.failing ? 500 : 200;
      response.end();
    });
  });
  return new Promise<{ url: string; received: typeof received; state: typeof state; server: Server }>((done) => {
    server.listen(0, '127.0.0.1', () => done({ url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/hook`, received, state, server }));
  });
}

async function upload(unitId: string, name: string): Promise<string> {
  const document = textPdfDocument(name, name);
  const answer = await callServiceAs('bu.user', 'POST', 'v1/process-invoice', {
    base64file: document.buffer.toString('base64'),
    file_name: document.name,
    business_unit_id: unitId,
  });
  expect(answer.status).toBe(201);
  return ((await answer.json()) as { aggregate_id: string }).aggregate_id;
}

async function invocationsOf(webhookId: string): Promise<Invocation[]> {
  const answer = await callServiceAs('tenant.admin', 'GET', `webhook-invocations?limit=50&webhook_id=${webhookId}`);
  return ((await answer.json()) as { results: Invocation[] }).results;
}

test.describe('webhooks', () => {
  test.beforeAll(() => setDeveloperMode(true));
  test.afterAll(() => setDeveloperMode(false));

  test('a webhook hears about a document, and a failed call is retried from its invocations', async ({ page }) => {
    test.setTimeout(90_000);
    const receiver = await startReceiver();
    const units = await tenantUnits();
    const unit = units.find((candidate) => candidate.name.includes('e-SLOG')) ?? units[0];
    try {
      await signInAsTenantAdmin(page);
      await page.goto('/settings/webhooks');
      await page.getByTestId('create-webhook').click();
      const form = page.getByTestId('webhook-form');
      await form.getByTestId('webhook-url').locator('input').fill(receiver.url);
      await form.getByLabel('Dovoli vse').check();
      await form.getByTestId('save-webhook').click();
      const notice = page.getByTestId('secret-notice');
      await expect(notice.getByTestId('secret-value').locator('input')).toHaveValue(/^whsec_/);
      await expectSnackbar(page, 'Webhook je bil uspešno ustvarjen');
      await notice.getByTestId('close-secret').click();
      await expect(page.getByTestId('webhooks-table')).toContainText(receiver.url);

      const webhooks = (await (await callServiceAs('tenant.admin', 'GET', 'webhooks')).json()) as { results: { aggregate_id: string; url: string }[] };
      const webhookId = webhooks.results.find((webhook) => webhook.url === receiver.url)!.aggregate_id;

      // Documents of other tests go on moving meanwhile: only this document's calls count. The
      // calls run side by side, so they may arrive in any order.
      const heard = await upload(unit.aggregate_id, 'heard.pdf');
      const eventsOfHeard = () =>
        receiver.received
          .map((call) => JSON.parse(call.body) as { event: string; data: { aggregate_id: string } })
          .filter((call) => call.data.aggregate_id === heard)
          .map((call) => call.event);
      await expect.poll(eventsOfHeard, { timeout: 30_000 }).toEqual(expect.arrayContaining(['invoice.created', 'invoice.waiting_review']));

      // A receiver that fails: the call and its automatic retry are recorded as failures.
      receiver.state.failing = true;
      await upload(unit.aggregate_id, 'failed.pdf');
      await expect
        .poll(async () => (await invocationsOf(webhookId)).some((invocation) => !invocation.successful && invocation.number_of_invocations >= 2), { timeout: 30_000 })
        .toBe(true);

      await page.getByRole('row', { name: receiver.url }).getByTestId('webhook-menu').click();
      await page.getByTestId('view-invocations').click();
      const dialog = page.getByTestId('webhook-invocations');
      await expect(dialog.getByTestId('invocations-url')).toHaveText(receiver.url);
      const statuses = dialog.getByTestId('invocation-status');
      await expect(statuses.filter({ hasText: 'Uspešno' }).first()).toBeVisible();
      await expect(statuses.filter({ hasText: 'Neuspešno' }).first()).toBeVisible();

      await dialog.getByTestId('view-payload').first().click();
      await expect(page.getByTestId('webhook-payload').locator('textarea')).toHaveValue(/"event": "invoice\./);
      await page.keyboard.press('Escape');

      // Retried while the receiver still fails: the queued attempt's failure is what it is told.
      const failedRow = dialog.locator('tr').filter({ hasText: 'Neuspešno' }).first();
      const callsBefore = receiver.received.length;
      await failedRow.getByTestId('retry-invocation').click();
      await expectSnackbar(page, 'Napaka pri ponovitvi klica webhooka');
      expect(receiver.received.length).toBeGreaterThan(callsBefore);

      receiver.state.failing = false;
      await failedRow.getByTestId('retry-invocation').click();
      await expectSnackbar(page, 'Klic webhooka je bil uspešno ponovljen');
      await expect(statuses.filter({ hasText: 'Ponovljeno' }).first()).toBeVisible();
      // Delivered now, after more than one attempt: it cannot be retried again.
      await expect(dialog.locator('tr').filter({ hasText: 'Ponovljeno' }).first().getByTestId('retry-invocation')).toBeDisabled();
    } finally {
      receiver.server.close();
    }
  });
});
