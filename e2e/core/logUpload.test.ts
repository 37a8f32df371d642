import { expect, test } from '@playwright/test';
import { demoUser, expectSignedInAs, serviceOrigin, signInWithPassword } from '../support/demo';

interface UploadedBatch {
  body: { messages: { message: string; extra: string }[]; session_metadata: Record<string, string> };
}

async function batchesWith(message: string): Promise<UploadedBatch[]> {
  const { results } = (await (await fetch(`${serviceOrigin}/__test__/logs`)).json()) as { results: UploadedBatch[] };
  return results.filter((batch) => batch.body.messages.some((entry) => entry.message === message));
}

test('an error record is uploaded with the session at once, and the log store is emptied', async ({ page }) => {
  const user = demoUser('bu.user');
  await page.goto('/login');
  await signInWithPassword(page, user.name, user.password);
  await expectSignedInAs(page, user.email);

  const message = `Export failed ${Date.now()}`;
  await page.evaluate((text) => window.logger?.error({ invoice_id: 'inv-1', id_token: 'eyJ.secret.token' }, text), message);

  await expect.poll(async () => (await batchesWith(message)).length).toBe(1);
  const [batch] = await batchesWith(message);
  expect(batch.body.session_metadata).toMatchObject({ user_email: user.email, user_role: 'BU_USER', tenant_name: 'Demo d.o.o.', platform: 'web' });
  expect(batch.body.session_metadata.machine_id).toBe(await page.evaluate(() => localStorage.getItem('korvel_machine_id')));
  expect(JSON.stringify(batch)).not.toContain('eyJ.secret.token');
  // The uploaded records leave the store; what was logged since may stay for the next upload.
  await expect
    .poll(() => page.evaluate(async (text) => (await window.logger?.getLogs())?.filter((entry) => JSON.stringify(entry).includes(text)).length, message))
    .toBe(0);
});
