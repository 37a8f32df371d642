import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';

const configDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../config');

// What the web build may know of the settings file: everything but the local service's own
// options, which are no business of a client that can also talk to the remote service.
export function readBuildSettings(profile: string): Record<string, unknown> {
  if (!/^[a-z][a-z0-9-]*$/.test(profile)) throw new Error(`Invalid build profile "${profile}"`);
  const raw = JSON.parse(readFileSync(resolve(configDir, `${profile}.json`), 'utf8')) as Record<string, unknown>;
  const { localService: _localService, ...clientSettings } = raw;
  return clientSettings;
}
