// The History page over a tenant of 100 000 invoices: how long from opening the page until its
// first rows are on screen, in a real Chromium against the local service on the profile's ports.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveClient } from '../support/serveClient.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const configFile = `${root}/config/local.json`;
const config = JSON.parse(readFileSync(configFile, 'utf8'));
const demo = JSON.parse(readFileSync(`${root}/config/demo-organisation.json`, 'utf8'));
const password = demo.tenants.flatMap((tenant) => tenant.users).find((user) => user.name === 'tenant.admin').password;
const invoices = 100_000;
const runs = 5;

const dataDir = mkdtempSync(`${readFileSync('/proc/mounts', 'utf8').includes('/dev/shm') ? '/dev/shm' : '/tmp'}/korvel-history-bench-`);
const service = spawn(`${root}/build/service/korvel-service`, ['--config', configFile, '--port', String(config.localService.port), '--data-dir', dataDir], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
// Stopped from outside (a time limit, Ctrl+C), the bench takes its service and data with it.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    service.kill('SIGTERM');
    rmSync(dataDir, { recursive: true, force: true });
    process.exit(1);
  });
}
const origin = await new Promise((done, fail) => {
  createInterface({ input: service.stdout }).on('line', (line) => {
    const address = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(line)?.[1];
    if (address) done(address);
  });
  service.once('exit', (code) => fail(new Error(`the local service stopped with ${code}`)));
});
const web = serveClient({ root: `${root}/client/dist`, port: Number(new URL(config.webOrigin).port) });
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

try {
  const signIn = await fetch(`${origin}/`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-amz-json-1.1', 'X-Amz-Target': 'AWSCognitoIdentityProviderService.InitiateAuth' },
    body: JSON.stringify({ AuthFlow: 'USER_PASSWORD_AUTH', ClientId: config.identity.userPoolClientId, AuthParameters: { USERNAME: 'tenant.admin', PASSWORD: password } }),
  });
  const token = (await signIn.json()).AuthenticationResult.IdToken;
  execFileSync('python3', [`${root}/service/bench/documents.py`, 'seed', origin, token, dataDir, String(invoices)], { stdio: ['ignore', 'ignore', 'inherit'] });

  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await page.goto(`${config.webOrigin}/login`);
  await page.locator('input[name="username"]').fill('tenant.admin');
  await page.locator('input[type="password"]').fill(password);
  await page.getByTestId('sign-in').click();
  await page.waitForURL(/\/dashboard$/);

  const firstRow = page.locator('[data-testid="history-table"] [data-testid^="history-row-"]').first();
  const times = [];
  for (let run = 0; run < runs; run++) {
    await page.goto(`${config.webOrigin}/dashboard`);
    await page.getByTestId('dashboard').waitFor();
    const started = performance.now();
    await page.evaluate(() => {
      history.pushState({}, '', '/history');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await firstRow.waitFor();
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  console.log(`history: first rows with ${invoices} invoices in the tenant, median of ${runs}: ${times[runs >> 1].toFixed(0)} ms (best ${times[0].toFixed(0)} ms)`);
} finally {
  await browser.close();
  web.close();
  service.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}
