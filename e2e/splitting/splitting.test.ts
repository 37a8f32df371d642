import { readFile } from 'node:fs/promises';
import { expect, test, type Browser, type Page } from '@playwright/test';
import { unzipSync } from 'fflate';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { callServiceAs, chooseOption, either, signedInPage } from '../support/demo';

const unitName = 'Demo – e-SLOG v mapo';

/** A letter of `pageCount` pages, page n saying its number and (300 + n) points wide, so a cut-out tells its pages. */
async function scannedMail(pageCount: number): Promise<Buffer> {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= pageCount; number++) {
    const page = document.addPage([300 + number, 420]);
    page.drawText(`RACUN st. ${number}`, { x: 24, y: 380, size: 16, font });
    page.drawText(`Stran ${number} od ${pageCount}`, { x: 24, y: 350, size: 12, font });
  }
  return Buffer.from(await document.save());
}

async function pagesOf(bytes: Uint8Array): Promise<number[]> {
  return (await PDFDocument.load(bytes)).getPages().map((page) => Math.round(page.getWidth()) - 300);
}

async function signedIn(browser: Browser, name: string): Promise<Page> {
  const page = await signedInPage(browser, name, { acceptDownloads: true });
  await page.goto('/document-splitting');
  await expect(page.getByTestId('file-uploader')).toBeVisible();
  return page;
}

async function loadFile(page: Page, name: string, buffer: Buffer, pageCount: number): Promise<void> {
  await page.getByTestId('file-input').setInputFiles({ name, mimeType: 'application/pdf', buffer });
  await expect(page.getByTestId('pdf-viewer-page-count')).toHaveText(`/ ${pageCount}`);
}

async function rangesShown(page: Page): Promise<string[]> {
  const rows = page.getByTestId('range-row');
  const shown: string[] = [];
  for (let index = 0; index < (await rows.count()); index++) {
    const row = rows.nth(index);
    shown.push(`${await row.getByTestId('range-from').locator('input').inputValue()}-${await row.getByTestId('range-to').locator('input').inputValue()}`);
  }
  return shown;
}

async function press(page: Page, key: string, times = 1): Promise<void> {
  for (let i = 0; i < times; i++) await page.keyboard.press(key);
}

async function waitingReviewNames(unitId: string): Promise<string[]> {
  const answer = await callServiceAs('bu.user', 'GET', `business-units/${unitId}/waiting-review?limit=100`);
  return ((await answer.json()) as { results: { s3_location?: { original_file_name?: string } }[] }).results.map((record) => record.s3_location?.original_file_name ?? '');
}

test.describe('the splitting page', () => {
  test.setTimeout(180_000);

  test('marks three ranges with the keys, saves them as one ZIP and sends them to a business unit', async ({ browser }) => {
    const fileName = `posta-${Date.now().toString(36)}.pdf`;
    const page = await signedIn(browser, 'bu.user');
    await loadFile(page, fileName, await scannedMail(12), 12);
    await expect(page.getByTestId('shortcuts-panel')).toBeVisible();
    expect(await rangesShown(page)).toEqual(['1-1']);

    await press(page, 'ArrowRight', 4);
    await expect(page.getByTestId('pdf-viewer-page').locator('.v-select__selection-text')).toHaveText('5');
    await press(page, 's');
    await press(page, 'ArrowRight', 4);
    await press(page, 'S');
    await press(page, 'ArrowRight', 3);
    await press(page, 'e');
    await expect.poll(() => rangesShown(page)).toEqual(['1-4', '5-8', '9-12']);
    await page.screenshot({ path: 'test-results/splitting-ranges.png' });

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('save-all').click()]);
    const baseName = fileName.replace(/\.pdf$/, '');
    expect(download.suggestedFilename()).toBe(`split_documents_${baseName}.zip`);
    await expect(page.getByText(either('Strani so uspešno izvlečene', 'Pages extracted successfully'))).toBeVisible();
    const entries = unzipSync(new Uint8Array(await readFile((await download.path())!)));
    const names = ['1-4', '5-8', '9-12'].map((list) => `split_${list}_${fileName}`);
    expect(Object.keys(entries)).toEqual(names);
    expect(await pagesOf(entries[names[0]])).toEqual([1, 2, 3, 4]);
    expect(await pagesOf(entries[names[1]])).toEqual([5, 6, 7, 8]);
    expect(await pagesOf(entries[names[2]])).toEqual([9, 10, 11, 12]);

    await page.getByTestId('send-all').click();
    await chooseOption(page, page.getByTestId('split-business-unit'), unitName);
    await page.getByTestId('split-business-unit-confirm').click();
    await expect(page.getByText(either('Dokument je uspešno poslan v obdelavo.', 'Document sent for processing successfully.'))).toBeVisible({ timeout: 30_000 });
    await expect(page.getByTestId('processing-completed')).toBeVisible();
    await page.screenshot({ path: 'test-results/splitting-sent.png' });
    await page.getByTestId('continue-working').click();
    await expect(page.getByTestId('processing-completed')).toBeHidden();
    expect(await rangesShown(page)).toEqual(['1-4', '5-8', '9-12']);

    const units = (await (await callServiceAs('bu.user', 'GET', 'business-units')).json()) as { results: { aggregate_id: string; name: string }[] };
    const unitId = units.results.find((unit) => unit.name === unitName)!.aggregate_id;
    // Extraction runs in the background; each cut-out reaches the list once it waits for review.
    await expect.poll(async () => (await waitingReviewNames(unitId)).filter((name) => names.includes(name)).sort(), { timeout: 120_000 }).toEqual([...names].sort());
    await page.goto('/dashboard');
    await page.getByTestId('business-unit-select').click();
    await page.getByRole('option', { name: unitName }).click();
    for (const name of names) await expect(page.locator('[data-list-item]', { hasText: name })).toBeVisible();
    await page.screenshot({ path: 'test-results/splitting-arrived.png' });
  });

  test('cuts fixed ranges, checks the extract list, and lets a read-only user save but not send', async ({ browser }) => {
    const page = await signedIn(browser, 'bu.readonly');
    await loadFile(page, 'Mail.PDF', await scannedMail(12), 12);
    await expect(page.getByTestId('send-all')).toBeHidden();
    await expect(page.getByTestId('range-send')).toBeHidden();

    await page.getByTestId('mode-fixed').click();
    await page.getByTestId('pages-per-document').locator('input').fill('5');
    await expect.poll(() => rangesShown(page)).toEqual(['1-5', '6-10', '11-12']);
    const [archive] = await Promise.all([page.waitForEvent('download'), page.getByTestId('save-all').click()]);
    expect(archive.suggestedFilename()).toBe('split_documents_Mail.zip');
    expect(Object.keys(unzipSync(new Uint8Array(await readFile((await archive.path())!))))).toHaveLength(3);

    // Keys still mark custom ranges while fixed ones are shown.
    await page.getByTestId('pdf-viewer-area').click();
    await press(page, 'ArrowRight', 2);
    await press(page, 'e');
    await page.getByTestId('mode-custom').click();
    await expect.poll(() => rangesShown(page)).toEqual(['1-3']);

    await page.getByTestId('tab-extract').click();
    const field = page.getByTestId('extract-pages');
    const input = field.locator('input');
    for (const [list, message] of [
      ['3-1', either('Končna stran ne sme biti manjša od začetne.', 'End page cannot be smaller than start page.')],
      ['0', either('Strani morajo biti med 1 in 12', 'Pages must be between 1 and 12')],
      ['13', either('Strani morajo biti med 1 in 12', 'Pages must be between 1 and 12')],
      ['1,,2', either('Neveljavna oblika', 'Invalid format')],
      ['1-', either('Neveljavna oblika', 'Invalid format')],
      ['a', either('Neveljavna oblika', 'Invalid format')],
    ] as const) {
      await input.fill(list);
      await expect(field.getByText(message)).toBeVisible();
      await expect(page.getByTestId('extract-save')).toBeDisabled();
    }
    await input.fill('2, 2, 1');
    await expect(page.getByTestId('extract-save')).toBeEnabled();
    const [extracted] = await Promise.all([page.waitForEvent('download'), page.getByTestId('extract-save').click()]);
    expect(extracted.suggestedFilename()).toBe('extracted_2,2,1_Mail.PDF');
    expect(await pagesOf(await readFile((await extracted.path())!))).toEqual([1, 2]);
    await page.screenshot({ path: 'test-results/splitting-extract.png' });
  });

  test('shows the error of a file it cannot read and stays usable', async ({ browser }) => {
    const page = await signedIn(browser, 'bu.user');
    await page.getByTestId('file-input').setInputFiles({ name: 'broken.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\nnot really a PDF\n') });
    await expect(page.getByText(either('Pri pridobivanju dokumenta je prišlo do napake.', 'Error occurred when trying to fetch the document.'))).toBeVisible();
    await expect(page.getByTestId('save-all')).toBeDisabled();
    await page.getByTestId('discard').click();

    await page.getByTestId('file-input').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
    await expect(page.getByText(either('Podprte vrste: pdf', 'Accepted types: pdf'))).toBeVisible();
    await expect(page.getByTestId('file-uploader')).toBeVisible();
    await loadFile(page, 'good.pdf', await scannedMail(3), 3);
    await expect(page.getByTestId('save-all')).toBeEnabled();
  });
});
