// Splitting benchmarks in a real Chromium, on a 500-page scan of about 68 MiB: how long the preview
// takes to show the first page of the file, and how long and how much memory cutting it into 100
// documents saved as one archive takes, against their goals.
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { addScannedPage } from '../support/scannedPage.mjs';
import { serveClient } from '../support/serveClient.mjs';

const pageCount = 500;
const documentCount = 100;
const goals = { openMs: 1500, splitMs: 2000, memoryRatio: 3 };
const clientConfig = new URL('../../client/vite.config.ts', import.meta.url).pathname;
const harnessRoot = new URL('../splitting/benchHarness/', import.meta.url).pathname;

/** A4 pages each carrying an uncompressed 420 × 340 scan of noise and their number. */
async function scannedMail() {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= pageCount; number++) {
    addScannedPage(document, 420, 340).drawText(`Page ${number}`, { x: 40, y: 800, size: 24, font });
  }
  return document.save();
}

/** The renderer processes of the browser, by the browser's own account. */
async function rendererIds(browser) {
  const session = await browser.newBrowserCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  return processInfo.filter((process) => process.type === 'renderer').map((process) => process.id);
}

const statusField = async (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(await readFile(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;

/** Peak memory of the renderers above what they held before `work`, using the kernel's high-water mark. */
async function peakAbove(pids, work) {
  const before = new Map();
  for (const pid of pids) {
    await writeFile(`/proc/${pid}/clear_refs`, '5');
    before.set(pid, await statusField(pid, 'VmRSS'));
  }
  const result = await work();
  let peak = 0;
  for (const pid of pids) peak = Math.max(peak, (await statusField(pid, 'VmHWM')) - before.get(pid));
  return { result, peak };
}

const folder = await mkdtemp(join(tmpdir(), 'korvel-split-bench-'));
const mailPath = join(folder, 'mail.pdf');
await writeFile(mailPath, await scannedMail());
const fileBytes = (await readFile(mailPath)).length;
const outDir = join(folder, 'harness');
await build({ configFile: clientConfig, root: harnessRoot, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
const server = await serveClient({ root: outDir, port: 0 });
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const lists = Array.from({ length: documentCount }, (_, k) => `${k * 5 + 1}-${k * 5 + 5}`);
let open;
let split;
let memory;
try {
  const address = `http://127.0.0.1:${server.address().port}/`;
  const openPage = await browser.newPage();
  await openPage.goto(address);
  await openPage.locator('#bench-file').setInputFiles(mailPath);
  open = await openPage.evaluate(() => window.bench.open());
  await openPage.close();

  const splitPage = await browser.newPage();
  await splitPage.goto(address);
  await splitPage.locator('#bench-file').setInputFiles(mailPath);
  const measured = await peakAbove(await rendererIds(browser), () => splitPage.evaluate((all) => window.bench.split(all), lists));
  split = measured.result;
  memory = measured.peak;
} finally {
  await browser.close();
  server.close();
  await rm(folder, { recursive: true, force: true });
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const splitMs = split.parseMs + split.cutMs;
console.log(`splitting: first page of a ${pageCount}-page ${mib(fileBytes)} PDF shown in ${open.toFixed(0)} ms, ${(open / goals.openMs).toFixed(2)}× its goal of ${goals.openMs} ms`);
console.log(
  `splitting: ${pageCount} pages into ${documentCount} documents in one archive (${mib(split.archiveBytes)}) in ${splitMs.toFixed(0)} ms ` +
    `(parsing ${split.parseMs.toFixed(0)} ms, cutting ${(split.cutMs / documentCount).toFixed(1)} ms per document), ${(splitMs / goals.splitMs).toFixed(2)}× its goal of ${goals.splitMs} ms`,
);
console.log(`splitting: peak memory of the page while splitting ${mib(memory)}, ${(memory / fileBytes).toFixed(2)}× the file (goal ${goals.memoryRatio}×)`);
const over = [open > goals.openMs && 'opening', splitMs > goals.splitMs && 'splitting time', memory > goals.memoryRatio * fileBytes && 'splitting memory'].filter(Boolean);
if (over.length) {
  console.error(`splitting: over its goal: ${over.join(', ')}`);
  process.exitCode = 1;
}
