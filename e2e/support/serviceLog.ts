import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/** Where the end-to-end run keeps the local service's log (standard output and error). */
export const serviceLogFile = fileURLToPath(new URL('../../build/e2e-service.log', import.meta.url));

export function readServiceLog(): string {
  return readFileSync(serviceLogFile, 'utf8');
}
