// The History page over a tenant of 1 000 000 invoices: how long from opening the page until its
// first rows are on screen, against its goal, in a real Chromium against the local service on the profile's ports.
// Each phase prints its time, so a slow run shows where the time went.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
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
const invoices = 1_000_000;
const goalMs = 300;
const runs = 5;
// A run that hangs must still end, and take its service and data with it.
const timeLimitMs = 10 * 60_000;
const waitMs = 60_000;

const shm = readFileSync('/proc/mounts', 'utf8').includes('/dev/shm') ? '/dev/shm' : '/tmp';
const prefix = 'korvel-history-bench-';

/** Data folders of earlier runs killed outright (SIGKILL) carry the pid of a process that is gone. */
function removeOrphanedData() {
  for (const name of readdirSync(shm)) {
    const pid = Number(new RegExp(`^${prefix}(\\d+)-`).exec(name)?.[1]);
    if (!pid) continue;
    try {
      process.kill(pid, 0);
    } catch {
      rmSync(`${shm}/${name}`, { recursive: true, force: true });
    }
  }
}

const phase = (name, started) => console.log(`history: ${name} in ${((performance.now() - started) / 1000).toFixed(1)} s`);

removeOrphanedData();
const dataDir = mkdtempSync(`${shm}/${prefix}${process.pid}-`);
// setpriv's parent-death signal stops the service even when this process is killed outright.
const service = spawn(
  'setpriv',
  ['--pdeathsig', 'TERM', '--', `${root}/build/service/korvel-service`, '--config', configFile, '--port', String(config.localService.port), '--data-dir', dataDir],
  { stdio: ['ignore', 'pipe', 'pipe'] },
);
// The service logs every request; only the end of its log is shown, and only when it fails.
const serviceLog = [];
createInterface({ input: service.stderr }).on('line', (line) => serviceLog.push(line) > 20 && serviceLog.shift());
let web;
// Whatever ends this process (an error, a signal, the time limit), the service and the data go.
process.on('exit', () => {
  service.kill('SIGTERM');
  web?.close();
  rmSync(dataDir, { recursive: true, force: true });
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.once(signal, () => process.exit(1));
setTimeout(() => {
  console.error(`history: stopped after ${timeLimitMs / 60_000} minutes`);
  process.exit(1);
}, timeLimitMs).unref();

let started = performance.now();
const origin = await new Promise((done, fail) => {
  createInterface({ input: service.stdout }).on('line', (line) => {
    const address = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(line)?.[1];
    if (address) done(address);
  });
  service.once('exit', (code) => fail(new Error(`the local service stopped with ${code}:\n${serviceLog.join('\n')}`)));
});
phase('service started', started);
web = await serveClient({ root: `${root}/client/dist`, port: Number(new URL(config.webOrigin).port) });
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

try {
  const signIn = await fetch(`${origin}/`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-amz-json-1.1', 'X-Amz-Target': 'AWSCognitoIdentityProviderService.InitiateAuth' },
    body: JSON.stringify({ AuthFlow: 'USER_PASSWORD_AUTH', ClientId: config.identity.userPoolClientId, AuthParameters: { USERNAME: 'tenant.admin', PASSWORD: password } }),
  });
  const token = (await signIn.json()).AuthenticationResult.IdToken;
  started = performance.now();
  execFileSync('python3', [`${root}/service/bench/documents.py`, 'seed', origin, token, dataDir, String(invoices)], { stdio: ['ignore', 'ignore', 'inherit'] });
  phase(`${invoices} invoices seeded`, started);

  started = performance.now();
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  page.setDefaultTimeout(waitMs);
  await page.goto(`${config.webOrigin}/login`);
  await page.locator('input[name="username"]').fill('tenant.admin');
  await page.locator('input[type="password"]').fill(password);
  await page.getByTestId('sign-in').click();
  await page.waitForURL(/\/dashboard$/);
  phase('signed in', started);

  const firstRow = page.locator('[data-testid="history-table"] [data-testid^="history-row-"]').first();
  const times = [];
  for (let run = 0; run < runs; run++) {
    await page.goto(`${config.webOrigin}/dashboard`);
    await page.getByTestId('dashboard').waitFor();
    const opened = performance.now();
    await page.evaluate(() => {
      history.pushState({}, '', '/history');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await firstRow.waitFor();
    times.push(performance.now() - opened);
  }
  times.sort((a, b) => a - b);
  const median = times[runs >> 1];
  console.log(
    `history: first rows with ${invoices} invoices in the tenant, median of ${runs}: ${median.toFixed(0)} ms (best ${times[0].toFixed(0)} ms), ` +
      `${(median / goalMs).toFixed(2)}× its goal of ${goalMs} ms`,
  );
  if (median > goalMs) {
    console.error(`history: the first rows took longer than ${goalMs} ms`);
    process.exitCode = 1;
  }
} finally {
  await browser.close();
}
process.exit();
