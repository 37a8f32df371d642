import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { identityClient } from '../core/identity/identityClient';
import { buildSettings } from '../core/config/settings';

const demo = JSON.parse(readFileSync(resolve(__dirname, '../../config/demo-organisation.json'), 'utf8')) as {
  tenants: { users: { name: string; password: string }[] }[];
};

export function demoPassword(name: string): string {
  const user = demo.tenants.flatMap((tenant) => tenant.users).find((candidate) => candidate.name === name);
  if (!user) throw new Error(`No demo user ${name}`);
  return user.password;
}

/** A fresh store container and a real sign-in against the local service. */
export async function signInAs(name: string): Promise<void> {
  setActivePinia(createPinia());
  localStorage.clear();
  const result = await identityClient.signIn(name, demoPassword(name));
  if (!result.isSignedIn) throw new Error(`${name} could not sign in: ${result.nextStep}`);
}

export interface RecordedRequest {
  method: string;
  path: string;
  authorization: boolean;
  'X-Application-Platform': string | null;
  'X-Override-Tenant-Id': string | null;
}

/** The requests the local service answered, oldest first, without the browser's CORS preflights. */
export async function recordedRequests(): Promise<RecordedRequest[]> {
  const { results } = (await (await fetch(`${buildSettings.serviceApiOrigin}/__test__/requests`)).json()) as { results: RecordedRequest[] };
  return results.filter((request) => request.method !== 'OPTIONS');
}

export async function forgetRecordedRequests(): Promise<void> {
  await fetch(`${buildSettings.serviceApiOrigin}/__test__/requests`, { method: 'DELETE' });
}
