import { describe, expect, it } from 'vitest';
import { contentSecurityPolicy } from './contentSecurityPolicy';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const directive = (policy: string, name: string) =>
  policy
    .split('; ')
    .find((entry) => entry.startsWith(`${name} `))
    ?.split(' ')
    .slice(1);

describe('content security policy of the web build', () => {
  it.each([
    ['local.json', ["'self'", 'http://127.0.0.1:8750']],
    ['production.example.json', ["'self'", 'https://api.korvel.example', 'https://cognito-idp.eu-central-1.amazonaws.com', 'https://auth.korvel.example', 'https://crash-reports.korvel.example']],
  ])('connects with the settings of %s only to their origins', (file, connections) => {
    const settings = JSON.parse(readFileSync(resolve(__dirname, '../../config', file), 'utf8'));
    const policy = contentSecurityPolicy(settings);
    expect(directive(policy, 'connect-src')).toEqual(connections);
    expect(directive(policy, 'script-src')).toEqual(["'self'"]);
    expect(directive(policy, 'object-src')).toEqual(["'none'"]);
    // The crash-report address carries its key; the policy names only its origin.
    expect(policy).not.toMatch(/publickey|k0rve1loca1pub1ickey/);
  });
});
