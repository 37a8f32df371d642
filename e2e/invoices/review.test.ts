import { expect, test } from '@playwright/test';
import { callServiceAs, demoUser, openInEnglish, signInWithPassword } from '../support/demo';
import type { FieldValue } from '../../client/invoices/model/receivedInvoice';

test.describe('reviewing a document beside its page', () => {
  test('opens a document extracted by the engine with a box around its total', async ({ page }) => {
    const user = demoUser('bu.user');
    await openInEnglish(page, '/login');
    await signInWithPassword(page, user.name, user.password);
    await expect(page).toHaveURL(/\/dashboard$/, { timeout: 15_000 });

    await page.getByTestId('business-unit-select').click();
    await page.getByRole('option', { name: /Demo – e-SLOG v mapo/ }).click();
    const item = page.locator('[data-testid^="invoice-item-"]', { hasText: 'Dobavitelj 2025-0042.pdf' });
    await item.click();
    await expect(page).toHaveURL(/\/dashboard\/[^/]+$/);
    const id = decodeURIComponent(new URL(page.url()).pathname.split('/').at(-1)!);

    const area = page.getByTestId('pdf-viewer-area');
    await expect(area.locator('canvas')).toHaveCount(1, { timeout: 15_000 });
    await expect(page.getByTestId('pdf-viewer-title')).toHaveText('Dobavitelj 2025-0042.pdf');
    await expect(page.getByTestId('pdf-viewer-page-count')).toHaveText('/ 1');

    // Where the engine found the total, on the page fitted into the area: the top of the area,
    // centred across, the whole page visible.
    const record = (await (await callServiceAs('bu.user', 'GET', `received-invoices/${id}?put_in_review=false`)).json()) as {
      received_details: { fields: { name: string; values: FieldValue[] }[] };
    };
    const totalBox = record.received_details.fields.find((field) => field.name === 'total_amount')!.values[0];
    expect(totalBox.x).toBeGreaterThan(0);
    const size = (await area.boundingBox())!;
    const image = { width: 2480, height: 3508 };
    const scale = size.width / size.height > image.width / image.height ? size.height / image.height : size.width / image.width;
    const left = (size.width - image.width * scale) / 2;
    const expected = {
      left: Math.round(left + totalBox.x * scale),
      top: Math.round(totalBox.y * scale),
      right: Math.round(left + (totalBox.x + totalBox.width) * scale),
      bottom: Math.round((totalBox.y + totalBox.height) * scale),
    };

    const seen = await area.locator('canvas').evaluate((canvas: HTMLCanvasElement, expected) => {
      const pad = 6;
      const { data, width } = canvas.getContext('2d')!.getImageData(expected.left - pad, expected.top - pad, expected.right - expected.left + 2 * pad, expected.bottom - expected.top + 2 * pad);
      let red = 0;
      let ink = 0;
      for (let i = 0; i < data.length; i += 4) {
        const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
        const x = (i / 4) % width;
        const y = Math.floor(i / 4 / width);
        const inside = x > pad + 2 && x < width - pad - 2 && y > pad + 2 && y < data.length / 4 / width - pad - 2;
        if (r > 200 && g < 70 && b < 70) red++;
        else if (inside && r < 110 && g < 110 && b < 110) ink++;
      }
      return { red, ink };
    }, expected);
    // The outline runs round the value's box, and the value's text is inside it.
    expect(seen.red).toBeGreaterThan(2 * (expected.right - expected.left));
    expect(seen.ink).toBeGreaterThan(5);
    await page.screenshot({ path: test.info().outputPath('review-pane.png') });
  });
});
