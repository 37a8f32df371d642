import { expect } from '@playwright/test';
import { serviceOrigin } from './localSettings';

/** The password every company registered by a test signs in with. */
export const companyPassword = 'Novo!Geslo2025';
let accounts = 0;

export interface NewCompany {
  email: string;
  vatId: string;
}

/** A company that has just registered and confirmed its account, not yet set up. */
export async function registeredCompany(vatId = 'SI11223359'): Promise<NewCompany> {
  accounts += 1;
  const email = `setup.${Date.now()}.${accounts}@test.korvel.example`;
  const signUp = await fetch(`${serviceOrigin}/api/users/sign-up`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ vat_id: vatId, email, password: companyPassword, locale: 'en' }),
  });
  expect(signUp.status).toBe(201);
  const { aggregate_id: username } = (await signUp.json()) as { aggregate_id: string };
  const codes = (await (await fetch(`${serviceOrigin}/__test__/codes?email=${encodeURIComponent(email)}`)).json()) as { results: { kind: string; code: string }[] };
  const code = codes.results.filter((message) => message.kind === 'confirm_sign_up').at(-1)?.code;
  const confirm = await fetch(`${serviceOrigin}/api/users/confirm-sign-up`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username, confirmation_code: code }),
  });
  expect(confirm.status).toBe(204);
  return { email, vatId };
}
