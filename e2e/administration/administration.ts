import { expect, type Page } from '@playwright/test';
import { callServiceAs, demoUser, expectSignedInAs, serviceOrigin, signInWithPassword } from '../support/demo';

/** Signs the demo tenant's administrator in and leaves the browser on the dashboard. */
export async function signInAsTenantAdmin(page: Page): Promise<void> {
  const admin = demoUser('tenant.admin');
  await page.goto('/login');
  await signInWithPassword(page, admin.name, admin.password);
  await expectSignedInAs(page, admin.email);
}

/** The tenant's developer mode, set through the service as its administrator would. */
export async function setDeveloperMode(on: boolean): Promise<void> {
  const answer = await callServiceAs('tenant.admin', 'PATCH', 'tenant', { developer_mode: on });
  expect(answer.status).toBe(200);
}

/** The newest message of this kind the local service "mailed" to the address. */
export async function mailedSecret(email: string, kind: string): Promise<string> {
  const answer = await fetch(`${serviceOrigin}/__test__/codes?email=${encodeURIComponent(email)}`);
  const { results } = (await answer.json()) as { results: { kind: string; code: string }[] };
  const secret = results.filter((message) => message.kind === kind).at(-1)?.code;
  if (!secret) throw new Error(`Nothing of kind ${kind} was mailed to ${email}`);
  return secret;
}

export interface Unit {
  aggregate_id: string;
  name: string;
}

export async function tenantUnits(): Promise<Unit[]> {
  return ((await (await callServiceAs('tenant.admin', 'GET', 'business-units')).json()) as { results: Unit[] }).results;
}

/** The snackbar's text, once it shows. */
export async function expectSnackbar(page: Page, text: string | RegExp): Promise<void> {
  await expect(page.getByTestId('snackbar').filter({ hasText: text }).first()).toBeVisible();
}
