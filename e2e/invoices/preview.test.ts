import { expect, test, type Page } from '@playwright/test';
import { pdfWithBars, type PixelBox } from '../support/pdfFixtures';
import { startPreviewHarness } from '../support/previewHarness';
import type { PreviewField } from '../../client/invoices/preview/previewGeometry';

// A value where invoices typically carry their total, and a second one low on page 2.
const total: PixelBox = { x: 1435, y: 778, width: 406, height: 31 };
const order: PixelBox = { x: 300, y: 2900, width: 500, height: 40 };
const blockBox: PixelBox = { x: 300, y: 1500, width: 600, height: 50 };

const located = (box: PixelBox, page: number, value: string) => ({ ...box, page_number: page, value, displayValue: value });
const fields = {
  total_amount: { input_value: [located(total, 1, '1234.50')] },
  purchasing_order: { input_value: [located(order, 2, 'PO-7')] },
  // Not located, and wholly beyond the page's edge: neither may be drawn.
  currency: { input_value: [located({ x: -1, y: -1, width: -1, height: -1 }, -1, 'EUR')] },
  iban: { input_value: [located({ x: 2600, y: 100, width: 300, height: 30 }, 1, 'SI56')] },
};
const textBlocks = [{ ...blockBox, page_number: 1, value: '1.234,50', parsed_values: { number: 1234.5 } }];

let harness: Awaited<ReturnType<typeof startPreviewHarness>>;

test.beforeAll(async ({}, testInfo) => {
  testInfo.setTimeout(240_000);
  harness = await startPreviewHarness(8095);
});
test.afterAll(async () => harness?.stop());

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

type Colour = 'red' | 'green' | 'black';

/** The smallest rectangle of the stage's canvas, within `within` if given, holding every pixel of a colour. */
async function extent(page: Page, colour: Colour, within?: Rect | null): Promise<Rect | null> {
  return page.evaluate(
    ([colour, within]) => {
      const canvas = document.querySelector<HTMLCanvasElement>('[data-testid="pdf-viewer-area"] canvas');
      if (!canvas) return null;
      const left = within ? Math.max(0, within.left) : 0;
      const top = within ? Math.max(0, within.top) : 0;
      const width = (within ? Math.min(canvas.width - 1, within.right) : canvas.width - 1) - left + 1;
      const height = (within ? Math.min(canvas.height - 1, within.bottom) : canvas.height - 1) - top + 1;
      if (width <= 0 || height <= 0) return null;
      const { data } = canvas.getContext('2d')!.getImageData(left, top, width, height);
      const matches = {
        red: (r: number, g: number, b: number) => r > 200 && g < 70 && b < 70,
        green: (r: number, g: number, b: number) => g > 200 && r < 90 && b < 90,
        black: (r: number, g: number, b: number) => r < 40 && g < 40 && b < 40,
      }[colour];
      let found: { left: number; top: number; right: number; bottom: number } | null = null;
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          const i = (y * width + x) * 4;
          if (data[i + 3] < 200 || !matches(data[i], data[i + 1], data[i + 2])) continue;
          const at = { x: x + left, y: y + top };
          found = found
            ? { left: Math.min(found.left, at.x), top: Math.min(found.top, at.y), right: Math.max(found.right, at.x), bottom: Math.max(found.bottom, at.y) }
            : { left: at.x, top: at.y, right: at.x, bottom: at.y };
        }
      }
      return found;
    },
    [colour, within ?? null] as const,
  );
}

/** An outline of `colour` and the black bar inside it, which is where the renderer put the value. */
async function outlineAndBar(page: Page, colour: Colour = 'red') {
  const outline = await extent(page, colour);
  const bar = outline ? await extent(page, 'black', { left: outline.left - 20, top: outline.top - 20, right: outline.right + 20, bottom: outline.bottom + 20 }) : null;
  return { outline, bar };
}

/** The bar must sit inside its outline with no more than the stroke between them on every side. */
function expectOutlined({ outline, bar }: { outline: Rect | null; bar: Rect | null }, stroke: number) {
  expect(outline, 'an outline is drawn').not.toBeNull();
  expect(bar, 'the value is on the rendered page').not.toBeNull();
  const gaps = [bar!.left - outline!.left, bar!.top - outline!.top, outline!.right - bar!.right, outline!.bottom - bar!.bottom];
  for (const gap of gaps) {
    expect(gap).toBeGreaterThanOrEqual(0);
    expect(gap).toBeLessThanOrEqual(stroke + 1);
  }
}

interface HarnessWindow {
  preview: { set: (patch: object) => void; events: { name: string; args: unknown[] }[] };
}

async function events(page: Page, name: string): Promise<unknown[][]> {
  return page.evaluate((name) => (window as unknown as HarnessWindow).preview.events.filter((event) => event.name === name).map((event) => event.args), name);
}

async function setProps(page: Page, patch: Record<string, unknown>) {
  await page.evaluate((patch) => (window as unknown as HarnessWindow).preview.set(patch), patch);
}

async function open(page: Page, pdf: Uint8Array | null, extra: Record<string, unknown> = {}) {
  await page.goto(harness.origin);
  await page.waitForFunction(() => 'preview' in window);
  await setProps(page, { ...extra, ...(pdf ? { base64: Buffer.from(pdf).toString('base64') } : {}) });
  if (pdf) await expect.poll(() => events(page, 'page-count')).toHaveLength(1);
}

test.describe('the document preview', () => {
  test('outlines a value exactly where the page shows it, at fit, rotated and zoomed', async ({ page }) => {
    await open(page, await pdfWithBars(2, { 1: [total] }), { fields, textBlocks });
    expect(await events(page, 'page-count')).toEqual([[2]]);
    await expect(page.getByTestId('pdf-viewer-page-count')).toHaveText('/ 2');

    // The red pixels are the total's outline alone: the value not located and the one running
    // wholly past the page's edge are not drawn, or the outline would span them too.
    const fitted = await outlineAndBar(page);
    expectOutlined(fitted, 3);

    await page.getByTestId('pdf-viewer-rotate').click();
    await expect.poll(async () => { const { bar } = await outlineAndBar(page); return bar ? bar.bottom - bar.top > bar.right - bar.left : false; }).toBe(true);
    expectOutlined(await outlineAndBar(page), 3);

    const area = (await page.getByTestId('pdf-viewer-area').boundingBox())!;
    const { bar } = await outlineAndBar(page);
    // Off the box, so hovering does not grow it while the wheel zooms about this point.
    await page.mouse.move(area.x + bar!.left - 30, area.y + bar!.top - 30);
    for (let step = 0; step < 3; step++) await page.mouse.wheel(0, -100);
    await expect.poll(async () => { const { bar } = await outlineAndBar(page); return bar ? bar.bottom - bar.top : 0; }).toBeGreaterThan((fitted.bar!.right - fitted.bar!.left) * 1.6);
    expectOutlined(await outlineAndBar(page), 3);
    await page.screenshot({ path: test.info().outputPath('rotated-zoomed.png') });
  });

  test('turns to the page of the focused field and draws it green and enlarged', async ({ page }) => {
    await open(page, await pdfWithBars(2, { 1: [total], 2: [order] }), { fields, textBlocks });
    expect(await extent(page, 'green')).toBeNull();
    await setProps(page, { focusFieldKey: 'purchasing_order' });
    await expect.poll(() => events(page, 'page-change')).toEqual([[2]]);
    await expect(page.getByTestId('pdf-viewer-page')).toContainText('2');
    const focused = await outlineAndBar(page, 'green');
    expect(focused.outline).not.toBeNull();
    // 15 % wider and 25 % higher than the value, about the same centre: a margin on every side.
    const wide = focused.bar!.right - focused.bar!.left;
    const high = focused.bar!.bottom - focused.bar!.top;
    expect(focused.bar!.left - focused.outline!.left).toBeGreaterThanOrEqual(Math.floor(wide * 0.07));
    expect(focused.outline!.right - focused.bar!.right).toBeGreaterThanOrEqual(Math.floor(wide * 0.07));
    expect(focused.bar!.top - focused.outline!.top).toBeGreaterThanOrEqual(Math.floor(high * 0.12));
    // The total lives on page 1 and is no longer drawn.
    expect(await extent(page, 'red')).toBeNull();
    await page.screenshot({ path: test.info().outputPath('focused-page-2.png') });
  });

  test('pages with the arrow keys within the document, but not while the user types', async ({ page }) => {
    await open(page, await pdfWithBars(2));
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => events(page, 'page-change')).toEqual([[2]]);
    await page.keyboard.press('ArrowRight');
    await page.getByTestId('harness-input').fill('12');
    await page.getByTestId('harness-input').press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.waitForTimeout(300);
    expect(await events(page, 'page-change')).toEqual([[2]]);
    await page.getByTestId('pdf-viewer-area').click();
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => events(page, 'page-change')).toEqual([[2], [1]]);
    await expect(page.getByTestId('pdf-viewer-previous')).toBeDisabled();
  });

  test('fills from the page: a click on a text block or a value sends its data, hovering marks the field', async ({ page }) => {
    await open(page, await pdfWithBars(1, { 1: [total] }), { fields, textBlocks });
    const area = (await page.getByTestId('pdf-viewer-area').boundingBox())!;
    const { outline } = await outlineAndBar(page);
    const scale = (outline!.right - outline!.left) / total.width;
    const toScreen = (x: number, y: number) => ({ x: area.x + outline!.left + (x - total.x) * scale, y: area.y + outline!.top + (y - total.y) * scale });

    const valueCentre = toScreen(total.x + total.width / 2, total.y + total.height / 2);
    await page.mouse.move(valueCentre.x, valueCentre.y);
    await expect.poll(async () => (await events(page, 'invoice-input-details')).map(([sent]) => (sent as Record<string, PreviewField>).total_amount.isHovered)).toEqual([true]);
    await page.mouse.click(valueCentre.x, valueCentre.y);
    await page.mouse.move(area.x + 5, area.y + 5);
    await expect.poll(async () => (await events(page, 'invoice-input-details')).map(([sent]) => (sent as Record<string, PreviewField>).total_amount.isHovered)).toEqual([true, false]);

    const blockCentre = toScreen(blockBox.x + blockBox.width / 2, blockBox.y + blockBox.height / 2);
    await page.mouse.click(blockCentre.x, blockCentre.y);
    await expect.poll(() => events(page, 'block-click')).toEqual([
      [{ ...fields.total_amount.input_value[0], key: 'total_amount' }, ''],
      [textBlocks[0], 'textBlock'],
    ]);
  });

  test.describe('a document that cannot be shown leaves a message and an empty area', () => {
    for (const { why, answer, message } of [
      { why: 'missing on the server', answer: { status: 404, body: 'Not found' }, message: "Document can't be found." },
      { why: 'not a PDF', answer: { status: 200, contentType: 'application/pdf', body: 'this is no pdf' }, message: 'Error occurred when trying to fetch the document.' },
    ]) {
      test(why, async ({ page }) => {
        await open(page, await pdfWithBars(1, { 1: [total] }), { fields });
        await page.route('**/documents/broken.pdf', (route) => route.fulfill(answer));
        await setProps(page, { url: `${harness.origin}/documents/broken.pdf` });
        await expect(page.getByText(message)).toBeVisible();
        await expect(page.locator('[data-testid="pdf-viewer-area"] canvas')).toHaveCount(0);
        await expect(page.getByTestId('pdf-viewer-next')).toBeDisabled();
      });
    }
  });

  test('in splitting mode the range keys send the current page; otherwise they do nothing', async ({ page }) => {
    await open(page, await pdfWithBars(5));
    await page.keyboard.press('e');
    await page.keyboard.press('Backspace');
    await setProps(page, { splittingModule: true });
    for (let step = 0; step < 3; step++) await page.keyboard.press('ArrowRight');
    // A quick succession of keys may skip drawing a page in between; the last one counts.
    await expect.poll(async () => (await events(page, 'page-change')).at(-1)).toEqual([4]);
    await page.keyboard.press('s');
    await page.keyboard.press('E');
    await page.keyboard.press('Backspace');
    await expect.poll(async () => [await events(page, 'start-range'), await events(page, 'end-range'), await events(page, 'delete-last-range')]).toEqual([[[4]], [[4]], [[]]]);
  });

  test('refits the page when the window is resized', async ({ page }) => {
    await open(page, await pdfWithBars(1, { 1: [total] }), { fields });
    const before = (await outlineAndBar(page)).bar!;
    await page.setViewportSize({ width: 900, height: 700 });
    await expect.poll(async () => (await outlineAndBar(page)).bar?.left).not.toBe(before.left);
    expectOutlined(await outlineAndBar(page), 3);
  });
});
