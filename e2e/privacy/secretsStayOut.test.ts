import { expect, test, type Page } from '@playwright/test';
import { completeSetupOf, crashReportIntake, expectSignedInAs, openInEnglish, serviceOrigin, signInWithPassword } from '../support/demo';
import { readStoredLogs } from '../core/pageWatch';
import { readServiceLog } from '../support/serviceLog';

const signUpPassword = 'Kanarcek!Prvi2026';
const wrongPassword = 'Kanarcek!Napacen2026';
const newPassword = 'Kanarcek!Drugi2026';

async function mailedCode(email: string, kind: 'confirm_sign_up' | 'reset_password'): Promise<string> {
  const answer = await fetch(`${serviceOrigin}/__test__/codes?email=${encodeURIComponent(email)}`);
  const { results } = (await answer.json()) as { results: { kind: string; code: string }[] };
  const code = results.filter((message) => message.kind === kind).at(-1)?.code;
  if (!code) throw new Error(`No ${kind} code was mailed to ${email}`);
  return code;
}

async function storedTokens(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    Object.keys(localStorage)
      .filter((key) => key.endsWith('.tokens'))
      .flatMap((key) => {
        const tokens = JSON.parse(localStorage.getItem(key) ?? '{}') as Record<string, unknown>;
        return [tokens.idToken, tokens.accessToken, tokens.refreshToken].map(String);
      }),
  );
}

async function readBack(path: string): Promise<unknown[]> {
  return ((await (await fetch(`${serviceOrigin}/__test__/${path}`)).json()) as { results: unknown[] }).results;
}

// A user activates an account, mistypes a password, resets it, signs in, and then the page
// fails: every log, upload and crash report made along the way is searched for the secrets.
test('passwords, tokens and mailed codes reach no log and no crash report', async ({ page }) => {
  const email = `canary.${Date.now()}@test.korvel.example`;
  const signUp = await fetch(`${serviceOrigin}/api/users/sign-up`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ vat_id: 'SI12345678', email, password: signUpPassword, locale: 'en' }),
  });
  expect(signUp.status).toBe(201);
  const username = ((await signUp.json()) as { aggregate_id: string }).aggregate_id;

  const confirmationCode = await mailedCode(email, 'confirm_sign_up');
  await page.goto(`/activation?username=${username}&confirmation_code=${confirmationCode}`);
  await expect(page).toHaveURL(/\/login$/, { timeout: 15_000 });
  await completeSetupOf(email, signUpPassword);

  await openInEnglish(page, '/login');
  await signInWithPassword(page, email, wrongPassword);
  await expect(page.getByTestId('login-error')).toHaveText('Incorrect username or password.');

  await page.getByRole('link', { name: 'Forgot your password?' }).click();
  // The sign-in form has an e-mail field too: wait until the reset form has replaced it.
  await expect(page.getByText('Reset Password')).toBeVisible();
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByTestId('reset-continue').click();
  await expect(page.getByTestId('reset-email-sent')).toBeVisible();
  const resetCode = await mailedCode(email, 'reset_password');
  await page.goto(`/reset-password/confirm?email=${encodeURIComponent(email)}&code=${resetCode}`);
  await page.getByRole('textbox', { name: 'New password', exact: true }).fill(newPassword);
  await page.getByRole('textbox', { name: 'Confirm new password' }).fill(newPassword);
  await page.getByTestId('set-password').click();
  await expect(page).toHaveURL(/\/login$/);

  await signInWithPassword(page, email, newPassword);
  await expectSignedInAs(page, email);
  const tokens = await storedTokens(page);
  expect(tokens).toHaveLength(3);

  // The page fails at an address that carries a code, as a sign-in redirect does.
  const crashesBefore = (await readBack('crash-reports')).length;
  await page.evaluate((code) => {
    history.replaceState(null, '', `/dashboard?code=${code}`);
    setTimeout(() => {
      throw new Error(`Canary failure at ${location.href}`);
    });
  }, resetCode);
  await expect.poll(async () => (await readBack('crash-reports')).length, { timeout: 15_000 }).toBeGreaterThan(crashesBefore);

  // The upload sends the stored entries as they are.
  const stored = await readStoredLogs(page);
  expect(stored.length).toBeGreaterThan(0);
  const upload = await fetch(`${serviceOrigin}/api/logs`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${tokens[0]}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ messages: stored, session_metadata: { user_id: username, platform: 'web' } }),
  });
  expect(upload.status).toBe(204);

  const surfaces = {
    'stored log': JSON.stringify(stored),
    'uploaded logs': JSON.stringify(await readBack('logs')),
    'crash events': await crashReportIntake(),
    'service log': readServiceLog(),
  };
  expect(surfaces['crash events']).toContain('Canary failure at');
  const secrets = { signUpPassword, wrongPassword, newPassword, idToken: tokens[0], accessToken: tokens[1], refreshToken: tokens[2], confirmationCode, resetCode };
  for (const [surface, text] of Object.entries(surfaces)) {
    for (const [name, secret] of Object.entries(secrets)) {
      // Codes are short numbers: only a whole number counts, not digits inside a time stamp.
      const found = /^\d+$/.test(secret) ? new RegExp(`(?<!\\d)${secret}(?!\\d)`).test(text) : text.includes(secret);
      expect(found, `${name} in the ${surface}`).toBe(false);
    }
  }
});
