import { readFileSync } from 'node:fs';
import { expect, type Browser, type BrowserContextOptions, type Locator, type Page } from '@playwright/test';
import { serviceOrigin } from './localSettings';

export { serviceOrigin };

interface DemoUser {
  name: string;
  email: string;
  role: string;
  password: string;
}

const demo = JSON.parse(readFileSync(new URL('../../config/demo-organisation.json', import.meta.url), 'utf8')) as {
  tenants: { name: string; users: DemoUser[] }[];
};

/** A user of the demo organisation, with the password the demo file gives it. */
export function demoUser(name: string): DemoUser {
  const user = demo.tenants.flatMap((tenant) => tenant.users).find((candidate) => candidate.name === name);
  if (!user) throw new Error(`No demo user ${name}`);
  return user;
}

export function demoTenantNames(): string[] {
  return demo.tenants.map((tenant) => tenant.name);
}

/** What the local service recorded of the requests it answered, oldest first. */
export interface RecordedRequest {
  method: string;
  path: string;
  authorization: boolean;
  'X-Application-Platform': string | null;
  'X-Application-Version': string | null;
  'X-Machine-ID': string | null;
  'X-Override-Tenant-Id': string | null;
}

export async function recordedRequests(): Promise<RecordedRequest[]> {
  return ((await (await fetch(`${serviceOrigin}/__test__/requests`)).json()) as { results: RecordedRequest[] }).results;
}

export async function forgetRecordedRequests(): Promise<void> {
  await fetch(`${serviceOrigin}/__test__/requests`, { method: 'DELETE' });
}

export async function crashReportIntake(): Promise<string> {
  return (await fetch(`${serviceOrigin}/__test__/crash-reports`)).text();
}

/** Every log the clients have uploaded to the service, as text. */
export async function uploadedLogs(): Promise<string> {
  return (await fetch(`${serviceOrigin}/__test__/logs`)).text();
}

export async function openInEnglish(page: Page, path: string): Promise<void> {
  await page.goto(path);
  await page.evaluate(() => localStorage.setItem('locale', 'en'));
  await page.reload();
}

/** A text in either language: the demo tenant works in Slovenian, and its language wins at start. */
export const either = (sl: string, en: string) => new RegExp(`${sl}|${en}`);

/**
 * Picks an entry of a select. On a loaded machine a click on an entry of a list that is still
 * opening is now and then lost; the pick is made again until the select shows it.
 */
export async function chooseOption(page: Page, select: Locator, name: string): Promise<void> {
  await expect(async () => {
    const list = page.getByRole('listbox');
    if (!(await list.isVisible())) await select.click();
    await list.getByRole('option', { name, exact: true }).click({ timeout: 2_000 });
    await expect(select).toContainText(name, { timeout: 1_000 });
  }).toPass({ timeout: 15_000 });
}

/** A page of its own browser context, signed in as demo user `name` and on the dashboard. */
export async function signedInPage(browser: Browser, name: string, options: BrowserContextOptions = {}): Promise<Page> {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 }, ...options })).newPage();
  const user = demoUser(name);
  await openInEnglish(page, '/login');
  await signInWithPassword(page, user.name, user.password);
  await expect(page).toHaveURL(/\/dashboard$/, { timeout: 15_000 });
  await expect(page.getByTestId('dashboard')).toBeVisible();
  return page;
}

export async function signInWithPassword(page: Page, username: string, password: string): Promise<void> {
  await page.getByLabel(/Email \/ username|E-naslov \/ uporabniško ime/).fill(username);
  await page.getByLabel(/^(Password|Geslo)$/).fill(password);
  await page.getByTestId('sign-in').click();
}

export async function expectSignedInAs(page: Page, email: string): Promise<void> {
  await expect(page).toHaveURL(/\/dashboard$/, { timeout: 15_000 });
  await expect(page.getByTestId('dashboard')).toBeVisible();
  await page.getByTestId('account-menu').click();
  // A user without a name shows the address as the menu's title as well as its subtitle.
  const shownEmail = page.locator('.v-overlay__content').getByText(email, { exact: true }).first();
  await expect(shownEmail).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(shownEmail).toBeHidden();
}

/** Signs out from the account menu of the working pages. */
export async function signOutFromMenu(page: Page): Promise<void> {
  await page.getByTestId('account-menu').click();
  await page.getByTestId('menu-sign-out').click();
}

const userPoolClientId = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).identity.userPoolClientId as string;

/** An ID token straight from the local user pool, for arranging data through the service API. */
export async function idTokenFor(username: string, password: string): Promise<string> {
  const answer = await fetch(`${serviceOrigin}/`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-amz-json-1.1', 'X-Amz-Target': 'AWSCognitoIdentityProviderService.InitiateAuth' },
    body: JSON.stringify({ AuthFlow: 'USER_PASSWORD_AUTH', ClientId: userPoolClientId, AuthParameters: { USERNAME: username, PASSWORD: password } }),
  });
  return ((await answer.json()) as { AuthenticationResult: { IdToken: string } }).AuthenticationResult.IdToken;
}

export async function idTokenOf(name: string): Promise<string> {
  return idTokenFor(name, demoUser(name).password);
}

/** Marks a newly registered company as set up, for tests about something else than the initial setup. */
export async function completeSetupOf(username: string, password: string): Promise<void> {
  const answer = await fetch(`${serviceOrigin}/api/tenant`, {
    method: 'PATCH',
    headers: { Authorization: `Bearer ${await idTokenFor(username, password)}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ setup_completed: true }),
  });
  expect(answer.ok).toBe(true);
}

/** Calls the service API as a demo user. */
export async function callServiceAs(name: string, method: string, path: string, body?: unknown): Promise<Response> {
  return fetch(`${serviceOrigin}/api/${path}`, {
    method,
    headers: { Authorization: `Bearer ${await idTokenOf(name)}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}
