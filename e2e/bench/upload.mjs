// The main thread while a 35 MiB scan is uploaded: a clerk chooses the file in the workspace's
// upload zone of a real Chromium, and the page reads it, encodes it and posts it to the local
// service on the profile's ports. The figure is the longest stretch the page's main thread was
// blocked between the choice and the service's answer, by the browser's long-task entries and by
// a timer heartbeat, whichever saw more.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { chromium } from 'playwright-core';
import { addScannedPage } from '../support/scannedPage.mjs';
import { serveClient } from '../support/serveClient.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const configFile = `${root}/config/local.json`;
const config = JSON.parse(await readFile(configFile, 'utf8'));
const demo = JSON.parse(await readFile(`${root}/config/demo-organisation.json`, 'utf8'));
const clerk = demo.tenants.flatMap((tenant) => tenant.users).find((user) => user.name === 'bu.user');
const unitName = 'Demo – e-SLOG v mapo';
// The largest file the upload zone accepts.
const largestFile = 35 * 1024 * 1024;
const goalMs = 100;

/** A one-page scan PDF with a line of text, just under the 35 MiB the upload zone accepts. */
async function scanOfLargestSize() {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  const width = 5000;
  const page = addScannedPage(document, width, Math.floor((largestFile - 64 * 1024) / width));
  page.drawText('Racun 2026-0042', { x: 40, y: 800, size: 24, font });
  return document.save({ useObjectStreams: false });
}

/** The local service with a fresh in-memory demo organisation, answering on the profile's port. */
async function startService() {
  const service = spawn(
    `${root}/build/service/korvel-service`,
    ['--config', configFile, '--port', String(config.localService.port), '--memory', '--demo-file', `${root}/config/demo-organisation.json`],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  // However the bench ends, the service does not outlive it and keep the profile's port.
  process.once('exit', () => service.kill('SIGTERM'));
  // Its request log would bury the figure; it is shown only when the service stops early.
  let log = '';
  service.stderr.on('data', (chunk) => (log = (log + chunk).slice(-4000)));
  service.once('exit', (code) => console.error(`upload: the local service stopped with ${code}:\n${log}`));
  let listening = false;
  // Its output ends without that line when it stops at start.
  for await (const line of createInterface({ input: service.stdout })) if ((listening = line.includes('listening on'))) break;
  if (!listening) throw new Error(`the local service stopped with ${service.exitCode}`);
  // What it writes later is read on, so a full pipe never holds it up.
  service.stdout.resume();
  return service;
}

/** Starts watching the page's main thread; `window.uploadBench.stop()` answers what was seen. */
function watchMainThread() {
  const longTasks = [];
  const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((entry) => entry.duration)));
  observer.observe({ type: 'longtask' });
  let longestGap = 0;
  let last = performance.now();
  let beating = true;
  const beat = () => {
    const now = performance.now();
    longestGap = Math.max(longestGap, now - last);
    last = now;
    if (beating) setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  window.uploadBench = {
    stop() {
      beating = false;
      observer.takeRecords().forEach((entry) => longTasks.push(entry.duration));
      observer.disconnect();
      return { longestTask: Math.max(0, ...longTasks), longTasks: longTasks.length, longestGap };
    },
  };
}

const folder = await mkdtemp(join(tmpdir(), 'korvel-upload-bench-'));
const scanPath = join(folder, 'sken-35mib.pdf');
await writeFile(scanPath, await scanOfLargestSize());
const fileBytes = (await stat(scanPath)).size;
if (fileBytes > largestFile) throw new Error(`the bench's scan of ${fileBytes} bytes is over the upload limit`);

const service = await startService();
let web;
let browser;
let seen;
let answerMs;
try {
  web = await serveClient({ root: `${root}/client/dist`, port: Number(new URL(config.webOrigin).port) });
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  });
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await page.goto(`${config.webOrigin}/login`);
  await page.locator('input[name="username"]').fill(clerk.name);
  await page.locator('input[type="password"]').fill(clerk.password);
  await page.getByTestId('sign-in').click();
  await page.waitForURL(/\/dashboard$/);
  await page.getByTestId('business-unit-select').click();
  await page.getByRole('option', { name: unitName }).click();
  const input = page.getByTestId('drawer-upload').getByTestId('file-input');
  await input.waitFor({ state: 'attached' });

  await page.evaluate(watchMainThread);
  const answer = page.waitForResponse((response) => response.url().endsWith('/v1/process-invoice') && response.request().method() === 'POST', { timeout: 120_000 });
  const started = performance.now();
  await input.setInputFiles(scanPath);
  const response = await answer;
  answerMs = performance.now() - started;
  seen = await page.evaluate(() => window.uploadBench.stop());
  if (!response.ok()) throw new Error(`the service answered the upload with ${response.status()}`);
} finally {
  service.removeAllListeners('exit');
  service.kill('SIGTERM');
  web?.close();
  await browser?.close();
  await rm(folder, { recursive: true, force: true });
}

const longest = Math.max(seen.longestTask, seen.longestGap);
console.log(
  `upload: longest main-thread block while a ${(fileBytes / 2 ** 20).toFixed(1)} MiB PDF is read and submitted: ${longest.toFixed(0)} ms ` +
    `(longest task ${seen.longestTask.toFixed(0)} ms of ${seen.longTasks} over 50 ms, longest heartbeat gap ${seen.longestGap.toFixed(0)} ms), ` +
    `${(longest / goalMs).toFixed(2)}× its goal of ${goalMs} ms; the service answered after ${answerMs.toFixed(0)} ms`,
);
if (longest > goalMs) {
  console.error(`upload: the page's main thread was blocked longer than ${goalMs} ms`);
  process.exitCode = 1;
}
