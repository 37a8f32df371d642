import { expect, test, type Page } from '@playwright/test';
import { demoUser, expectSignedInAs, openInEnglish, signOutFromMenu } from '../support/demo';
import { originPattern, serviceOrigin, webOrigin } from '../support/localSettings';

const companySignInPage = new RegExp(`^${originPattern(serviceOrigin)}/oauth2/authorize`);
const signInPage = new RegExp(`^${originPattern(webOrigin)}/login$`);

async function startCompanySignOn(page: Page, email: string): Promise<void> {
  await openInEnglish(page, '/login');
  await page.getByTestId('open-sso').click();
  await page.getByTestId('sso-email').getByRole('textbox').fill(email);
  await page.getByTestId('sso-submit').click();
}

async function signInAtCompanyProvider(page: Page, email: string, password: string): Promise<void> {
  await expect(page).toHaveURL(companySignInPage);
  await page.getByLabel('E-mail').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

test.describe('company sign-on', () => {
  test('completes through the hosted pages and signs out through them', async ({ page }) => {
    const admin = demoUser('tenant.admin');
    await startCompanySignOn(page, admin.email);
    await signInAtCompanyProvider(page, admin.email, admin.password);
    await expectSignedInAs(page, admin.email);
    expect(page.url()).not.toContain('code=');

    await signOutFromMenu(page);
    await expect(page).toHaveURL(signInPage);
    await page.goto('/dashboard');
    await expect(page).toHaveURL(/\/login\?redirect=/);
  });

  test('an organisation without an identity provider gets the explanation', async ({ page }) => {
    await startCompanySignOn(page, 'admin@druga.korvel.example');
    await expect(page.getByTestId('sso-form')).toContainText('Your organization does not have Microsoft SSO enabled!');
  });

  test('a refusal coming back from the hosted pages lands on the sign-in page with its message', async ({ page }) => {
    const admin = demoUser('tenant.admin');
    const outsider = demoUser('second.admin');
    await startCompanySignOn(page, admin.email);
    await signInAtCompanyProvider(page, outsider.email, outsider.password);
    await expect(page).toHaveURL(signInPage);
    await expect(page.getByTestId('sso-form')).toContainText('User not registered, please contact your tenant administrator.');
  });
});
