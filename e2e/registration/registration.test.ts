import { expect, test, type Page } from '@playwright/test';
import { completeSetupOf, demoUser, expectSignedInAs, forgetRecordedRequests, openInEnglish, recordedRequests, serviceOrigin, signInWithPassword } from '../support/demo';

const password = 'Novo!Geslo2025';
let accounts = 0;

/** An address no earlier test of this run has used. */
function freshEmail(): string {
  accounts += 1;
  return `registration.${Date.now()}.${accounts}@test.korvel.example`;
}

/** The newest code the local service "mailed" to this address for this purpose. */
async function mailedCode(email: string, kind: 'confirm_sign_up' | 'reset_password'): Promise<string> {
  const answer = await fetch(`${serviceOrigin}/__test__/codes?email=${encodeURIComponent(email)}`);
  const { results } = (await answer.json()) as { results: { kind: string; code: string }[] };
  const code = results.filter((message) => message.kind === kind).at(-1)?.code;
  if (!code) throw new Error(`No ${kind} code was mailed to ${email}`);
  return code;
}

async function signUpThroughService(email: string): Promise<string> {
  const answer = await fetch(`${serviceOrigin}/api/users/sign-up`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ vat_id: 'SI12345679', email, password, locale: 'en' }),
  });
  expect(answer.status).toBe(201);
  return ((await answer.json()) as { aggregate_id: string }).aggregate_id;
}

async function fillRegistration(page: Page, email: string, tickTerms: boolean): Promise<void> {
  await openInEnglish(page, '/login');
  await page.getByRole('tab', { name: 'Register' }).click();
  const form = page.getByTestId('registration-form');
  await form.getByLabel('VAT id').fill('SI12345679');
  await form.getByLabel('Email').fill(email);
  await form.getByRole('textbox', { name: 'Password', exact: true }).fill(password);
  await form.getByRole('textbox', { name: 'Confirm password' }).fill(password);
  if (tickTerms) await form.getByRole('checkbox').check();
  await page.getByTestId('register').click();
}

test.describe('registration', () => {
  test('a new account is activated from the mailed link and can sign in', async ({ page }) => {
    const email = freshEmail();
    await fillRegistration(page, email, true);
    await expect(page).toHaveURL(/\/register-success\?username=[0-9a-f-]{36}$/);
    await expect(page.getByTestId('check-email')).toContainText('Please check your email for an activation link.');
    const username = new URL(page.url()).searchParams.get('username') ?? '';

    await page.goto(`/activation?username=${username}&confirmation_code=${await mailedCode(email, 'confirm_sign_up')}`);
    await expect(page.getByTestId('activation-message')).toHaveText('Activation successful! You will soon be redirected to the login page.');
    await expect(page).toHaveURL(/\/login$/);

    await signInWithPassword(page, email, password);
    // A company that has just registered is led to its initial setup first.
    await expect(page).toHaveURL(/\/dashboard$/, { timeout: 15_000 });
    await expect(page.getByTestId('initial-setup')).toContainText('Welcome to Korvel application!');
  });

  test('shows the company from the register under the VAT number', async ({ page }) => {
    await openInEnglish(page, '/login');
    await page.getByRole('tab', { name: 'Register' }).click();
    await page.getByLabel('VAT id').fill('SI12345679');
    await page.getByLabel('Email').focus();
    await expect(page.getByText('Demo d.o.o., Slovenska cesta 1')).toBeVisible();
  });

  test('an address that already has an account is refused', async ({ page }) => {
    await fillRegistration(page, demoUser('tenant.admin').email, true);
    await expect(page.getByText('User with this email already exists.')).toBeVisible();
    await expect(page).toHaveURL(/\/login$/);
  });

  test('without the terms accepted nothing is sent', async ({ page }) => {
    await forgetRecordedRequests();
    await fillRegistration(page, freshEmail(), false);
    const terms = page.getByTestId('terms');
    await expect(terms).toContainText('You must accept the terms and conditions to register.');
    expect((await recordedRequests()).filter((request) => request.path.includes('sign-up'))).toEqual([]);

    await terms.getByRole('checkbox').check();
    await expect(terms).not.toContainText('You must accept');
  });
});

test.describe('activation', () => {
  test('a wrong code shows the activation error', async ({ page }) => {
    const username = await signUpThroughService(freshEmail());
    await openInEnglish(page, `/activation?username=${username}&confirmation_code=000000`);
    await expect(page.getByTestId('activation-message')).toHaveText('Failed to activate your account. Please try again or contact support.');
    await expect(page.getByRole('link', { name: 'Back to Login' })).toBeVisible();
  });

  test('without a code offers a new one, then only the way back', async ({ page }) => {
    const email = freshEmail();
    const username = await signUpThroughService(email);
    const firstCode = await mailedCode(email, 'confirm_sign_up');
    await openInEnglish(page, `/activation?username=${username}`);
    await expect(page.getByTestId('activation-message')).toHaveText('No confirmation code found. Please check your email or request a new code.');
    await expect(page.getByRole('link', { name: 'Back to Login' })).toBeHidden();

    await page.getByRole('button', { name: 'Resend Confirmation Code' }).click();
    await expect(page.getByRole('button', { name: 'Resend Confirmation Code' })).toBeHidden();
    await expect(page.getByRole('link', { name: 'Back to Login' })).toBeVisible();
    expect(await mailedCode(email, 'confirm_sign_up')).not.toBe(firstCode);
  });

  test('without a user name the resend fails on the page', async ({ page }) => {
    await openInEnglish(page, '/activation');
    await page.getByRole('button', { name: 'Resend Confirmation Code' }).click();
    await expect(page.getByTestId('activation-message')).toHaveText('Failed to resend confirmation code. Please try again or contact support.');
  });
});

test.describe('password reset', () => {
  test('the mailed code sets a new password; a wrong one is refused on the page', async ({ page }) => {
    const email = freshEmail();
    const username = await signUpThroughService(email);
    await fetch(`${serviceOrigin}/api/users/confirm-sign-up`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username, confirmation_code: await mailedCode(email, 'confirm_sign_up') }),
    });
    await completeSetupOf(email, password);

    await openInEnglish(page, '/login');
    await page.getByRole('link', { name: 'Forgot your password?' }).click();
    // The sign-in form has an e-mail field too: wait until the reset form has replaced it.
    await expect(page.getByTestId('reset-continue')).toBeVisible();
    await expect(page.getByLabel('Email', { exact: true })).toHaveCount(1);
    await page.getByLabel('Email', { exact: true }).fill(email);
    await page.getByTestId('reset-continue').click();
    await expect(page.getByTestId('reset-email-sent')).toHaveText("We've sent you an email with instructions on how to reset your password.");
    const code = await mailedCode(email, 'reset_password');

    const newPassword = 'Drugo#Geslo77';
    const setNewPassword = async (linkCode: string) => {
      await page.goto(`/reset-password/confirm?email=${encodeURIComponent(email)}&code=${linkCode}`);
      await page.getByRole('textbox', { name: 'New password', exact: true }).fill(newPassword);
      await page.getByRole('textbox', { name: 'Confirm new password' }).fill(newPassword);
      await page.getByTestId('set-password').click();
    };
    await setNewPassword(code === '111111' ? '222222' : '111111');
    await expect(page.getByTestId('reset-password-error')).toHaveText('Password reset error');

    await setNewPassword(code);
    await expect(page.getByText('Password reset successfully.')).toBeVisible();
    await expect(page).toHaveURL(/\/login$/);
    await signInWithPassword(page, email, newPassword);
    await expectSignedInAs(page, email);
  });

  test('a link without its code shows only "Invalid link"', async ({ page }) => {
    await openInEnglish(page, '/reset-password/confirm?email=someone%40test.korvel.example');
    await expect(page.getByTestId('invalid-reset-link')).toHaveText('Invalid link');
    await expect(page.getByRole('textbox')).toHaveCount(0);
    await expect(page.getByTestId('set-password')).toHaveCount(0);
  });
});
