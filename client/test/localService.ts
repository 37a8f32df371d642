import { spawn, type ChildProcess } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    /** One local service per test worker, indexed by the worker's pool id less one. */
    serviceOrigins: string[];
  }
}

const root = resolve(__dirname, '../..');
const services: ChildProcess[] = [];

/** Starts a local service on a port of its own choosing and answers with its address. */
function startService(): Promise<string> {
  const service = spawn(
    resolve(root, 'build/service/korvel-service'),
    ['--config', 'config/local.json', '--port', '0', '--memory', '--test-endpoints', '--demo-file', 'config/demo-organisation.json'],
    { cwd: root, stdio: ['ignore', 'pipe', 'inherit'] },
  );
  services.push(service);
  return new Promise((done, fail) => {
    const lines = createInterface({ input: service.stdout! });
    lines.on('line', (line) => {
      const address = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(line)?.[1];
      if (address) done(address);
    });
    service.once('exit', (code) => fail(new Error(`The local service stopped at start with ${code}`)));
  });
}

function workerCount(project: TestProject): number {
  const configured = project.globalConfig.maxWorkers;
  if (typeof configured === 'number') return configured;
  return Math.max(1, availableParallelism() - 1);
}

/**
 * Starts a real local service with a fresh in-memory demo organisation for each test worker, so
 * that test files running side by side never see each other's records or recorded requests.
 */
export async function setup(project: TestProject): Promise<void> {
  const origins = await Promise.all(Array.from({ length: workerCount(project) }, startService));
  project.provide('serviceOrigins', origins);
}

export function teardown(): void {
  for (const service of services) service.kill('SIGTERM');
}
