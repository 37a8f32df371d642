import { spawn, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';

/** Where client unit tests find the local service; the web build's settings point here in tests. */
export const testServicePort = 8751;
export const testServiceOrigin = `http://127.0.0.1:${testServicePort}`;

const root = resolve(__dirname, '../..');
let service: ChildProcess | undefined;

async function waitUntilReady(deadline: number): Promise<void> {
  while (Date.now() < deadline) {
    try {
      if ((await fetch(`${testServiceOrigin}/__test__/requests`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`The local service did not answer on ${testServiceOrigin}`);
}

/** Starts the real local service with a fresh in-memory demo organisation for the whole test run. */
export async function setup(): Promise<void> {
  service = spawn(
    resolve(root, 'build/service/korvel-service'),
    ['--config', 'config/local.json', '--port', String(testServicePort), '--memory', '--test-endpoints', '--demo-file', 'config/demo-organisation.json'],
    { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] },
  );
  await waitUntilReady(Date.now() + 20_000);
}

export async function teardown(): Promise<void> {
  service?.kill('SIGTERM');
}
