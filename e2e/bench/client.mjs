// Client benchmarks: the cost of one logger write in a real Chromium, the longest stretch the
// page's main thread is blocked while those writes are stored, and what the sign-in page
// downloads before it is shown (gzip), against its budget.
import { readFile } from 'node:fs/promises';
import { gzipSync } from 'node:zlib';
import { resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveClient } from '../support/serveClient.mjs';

const dist = resolve(dirname(fileURLToPath(import.meta.url)), '../../client/dist');
const writes = 10000;
// A write must cost next to nothing, and storing a burst must never hold the page past a frame.
const writeBudgetUs = 5;
const frameMs = 16;

// The budget of the sign-in page: what a first visit downloads before the page is shown.
const signInBudgetKiB = 180;

/** JavaScript and CSS (gzip) the browser fetches until the sign-in page is on screen. */
async function signInDownload(browser) {
  const server = await serveClient({ root: dist, port: 0 });
  try {
    const page = await browser.newPage();
    const files = new Set();
    page.on('request', (request) => {
      const path = new URL(request.url()).pathname;
      if (/\.(js|css)$/.test(path)) files.add(path);
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/login`);
    await page.getByTestId('login-card').waitFor();
    const sizes = { js: 0, css: 0 };
    for (const path of files) sizes[path.endsWith('.css') ? 'css' : 'js'] += gzipSync(await readFile(resolve(dist, `.${path}`))).length;
    await page.close();
    return { ...sizes, files: files.size };
  } finally {
    server.close();
  }
}

async function loggerCost(browser) {
  const server = await serveClient({ root: dist, port: 0 });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.logger !== undefined);
    // The crash reporter starts in the page's first idle moment after the first page, and its
    // start is one long task of its own; so is the end of its page-load trace, a second after the
    // page last did something. The store is measured once both are out of the way.
    await page.waitForFunction(() => window.__SENTRY__ !== undefined, null, { timeout: 15_000 });
    await page.waitForTimeout(3000);
    return await page.evaluate(async (count) => {
      // The page's clock is too coarse for one write, so each sample times a run of 100.
      const run = 100;
      const costs = new Float64Array(count / run);
      for (let r = 0; r < costs.length; r++) {
        const start = performance.now();
        for (let i = r * run; i < (r + 1) * run; i++) window.logger.info({ invoice_id: `inv-${i}`, duration_ms: i }, 'benchmark record');
        costs[r] = (performance.now() - start) / run;
      }
      costs.sort();
      // While the store catches up, a heartbeat measures how long the main thread stays busy.
      let longest = 0;
      let last = performance.now();
      const until = last + 4000;
      await new Promise((done) => {
        const beat = () => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
          if (now < until) setTimeout(beat, 0);
          else done();
        };
        setTimeout(beat, 0);
      });
      const stored = (await window.logger.getLogs({ limit: count * 2 })).length;
      return { medianUs: costs[costs.length >> 1] * 1000, longestBlockMs: longest, stored };
    }, writes);
  } finally {
    server.close();
  }
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
let bundle;
let logger;
try {
  bundle = await signInDownload(browser);
  logger = await loggerCost(browser);
} finally {
  await browser.close();
}
const signInKiB = (bundle.js + bundle.css) / 1024;
console.log(
  `client: logger write, median of ${writes}: ${logger.medianUs.toFixed(1)} µs per write, ` +
    `${(logger.medianUs / writeBudgetUs).toFixed(2)}× its budget of ${writeBudgetUs} µs`,
);
console.log(
  `client: longest main-thread block while storing them: ${logger.longestBlockMs.toFixed(1)} ms (${logger.stored} entries stored), ` +
    `${(logger.longestBlockMs / frameMs).toFixed(2)}× one frame of ${frameMs} ms`,
);
if (logger.medianUs > writeBudgetUs) {
  console.error(`client: a logger write costs more than its budget of ${writeBudgetUs} µs`);
  process.exitCode = 1;
}
if (logger.longestBlockMs > frameMs || logger.stored < writes) {
  console.error(`client: storing ${writes} log entries blocked the page for more than a frame, or lost some`);
  process.exitCode = 1;
}
console.log(
  `client: sign-in page download ${signInKiB.toFixed(1)} KiB gzip (JavaScript ${(bundle.js / 1024).toFixed(1)} KiB, CSS ${(bundle.css / 1024).toFixed(1)} KiB, ${bundle.files} files), ` +
    `${(signInKiB / signInBudgetKiB).toFixed(2)}× its budget of ${signInBudgetKiB} KiB`,
);
if (signInKiB > signInBudgetKiB) {
  console.error(`client: the sign-in page downloads more than its budget of ${signInBudgetKiB} KiB`);
  process.exitCode = 1;
}
