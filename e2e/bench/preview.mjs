// Preview benchmarks in a real Chromium: the time from handing the preview a document to its first
// page drawn with boxes (a 1-page text PDF, and page 1 of a 50-page one), what the boxes add to
// that time over the bare page, and the page's memory after paging through all 50 pages.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { serveClient } from '../support/serveClient.mjs';

const clientConfig = new URL('../../client/vite.config.ts', import.meta.url).pathname;
const harnessRoot = new URL('../invoices/previewHarness/', import.meta.url).pathname;
const runs = 7;
const goals = { onePageMs: 500, fiftyPagesMs: 1000, boxesOverhead: 0.1 };

/** A text PDF of `pages` A4 pages, each with lines of invoice text. */
async function textPdf(pages) {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= pages; number++) {
    const page = document.addPage([595, 842]);
    for (let line = 0; line < 40; line++) page.drawText(`Stran ${number}, vrstica ${line}: Pisarniski material 100,00 EUR`, { x: 50, y: 800 - line * 18, size: 11, font });
  }
  return Buffer.from(await document.save()).toString('base64');
}

// What a reviewed page carries: some twenty located values and a few hundred OCR blocks.
const fields = Object.fromEntries(
  Array.from({ length: 20 }, (_, index) => [`field_${index}`, { input_value: [{ value: `${index}`, displayValue: `${index}`, x: 200, y: 200 + index * 150, width: 600, height: 60, page_number: 1 }] }]),
);
const textBlocks = Array.from({ length: 300 }, (_, index) => ({ value: `b${index}`, x: 100 + (index % 10) * 220, y: 100 + Math.floor(index / 10) * 110, width: 200, height: 50, page_number: 1 }));

/** Milliseconds from handing over the document until its first page is on the stage with its boxes. */
function timeToFirstPage(page, base64, withBoxes) {
  return page.evaluate(
    async ({ base64, fields, textBlocks }) => {
      window.preview.set({ url: null, fields: null, textBlocks: null });
      await new Promise((done) => setTimeout(done, 50));
      window.preview.events.splice(0);
      const start = performance.now();
      window.preview.set({ base64, fields, textBlocks });
      // Drawn means: the page count was announced (page 1 is rendered by then) and a frame has passed.
      await new Promise((done) => {
        const check = () => (window.preview.events.some((event) => event.name === 'page-count') ? requestAnimationFrame(() => done()) : requestAnimationFrame(check));
        check();
      });
      return performance.now() - start;
    },
    { base64, fields: withBoxes ? fields : null, textBlocks: withBoxes ? textBlocks : null },
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

async function heapBytes(session) {
  await session.send('HeapProfiler.collectGarbage');
  const { metrics } = await session.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'JSHeapUsedSize').value;
}

const outDir = await mkdtemp(join(tmpdir(), 'korvel-preview-bench-'));
await build({ configFile: clientConfig, root: harnessRoot, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
const server = await serveClient({ root: outDir, port: 0 });
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
let status = 0;
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.preview !== undefined);
  const onePage = await textPdf(1);
  const fiftyPages = await textPdf(50);
  await timeToFirstPage(page, onePage, true); // warms the renderer and its worker

  const samples = { one: [], fifty: [], bare: [], boxed: [] };
  for (let run = 0; run < runs; run++) {
    samples.one.push(await timeToFirstPage(page, onePage, true));
    samples.fifty.push(await timeToFirstPage(page, fiftyPages, true));
    samples.bare.push(await timeToFirstPage(page, onePage, false));
    samples.boxed.push(await timeToFirstPage(page, onePage, true));
  }
  const one = median(samples.one);
  const fifty = median(samples.fifty);
  const overhead = median(samples.boxed) / median(samples.bare) - 1;

  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  await timeToFirstPage(page, fiftyPages, true);
  const before = await heapBytes(session);
  for (let number = 2; number <= 50; number++) {
    await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
    await page.getByTestId('pdf-viewer-next').click();
    await page.getByTestId('pdf-viewer-page').getByText(String(number), { exact: true }).waitFor();
  }
  await page.waitForTimeout(500);
  const after = await heapBytes(session);

  console.log(`preview: open to first page with boxes, 1-page text PDF: ${one.toFixed(0)} ms (median of ${runs}), ${(one / goals.onePageMs).toFixed(2)}× its goal of ${goals.onePageMs} ms`);
  console.log(`preview: open to page 1 with boxes, 50-page PDF: ${fifty.toFixed(0)} ms (median of ${runs}), ${(fifty / goals.fiftyPagesMs).toFixed(2)}× its goal of ${goals.fiftyPagesMs} ms`);
  console.log(`preview: 20 field boxes and 300 text blocks add ${(overhead * 100).toFixed(1)} % to the bare page (goal at most ${goals.boxesOverhead * 100} %)`);
  console.log(`preview: JavaScript heap after paging through 50 pages: ${(after / before).toFixed(2)}× the heap with page 1 shown (${(before / 2 ** 20).toFixed(1)} → ${(after / 2 ** 20).toFixed(1)} MiB)`);
  if (one > goals.onePageMs || fifty > goals.fiftyPagesMs || overhead > goals.boxesOverhead) status = 1;
} finally {
  await browser.close();
  server.close();
  await rm(outDir, { recursive: true, force: true });
}
process.exitCode = status;
