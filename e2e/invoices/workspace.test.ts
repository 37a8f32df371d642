import { expect, test, type Page } from '@playwright/test';
import { textPdf } from '../../client/test/pdfFixture';
import { companyPassword, registeredCompany } from '../support/companies';
import { completeSetupOf, either, idTokenFor, openInEnglish, serviceOrigin, signInWithPassword, signedInPage } from '../support/demo';
import { invoiceLines } from '../support/review';
import { jpegScan, textPdfDocument, threePageTiff, type TestDocument } from '../support/documents';

const unitName = 'Demo – e-SLOG v mapo';

async function chooseUnit(page: Page): Promise<void> {
  await page.getByTestId('business-unit-select').click();
  await page.getByRole('option', { name: unitName }).click();
}

/** Drags `documents` from outside onto the window and drops them on the overlay it brings up. */
async function dropOnWindow(page: Page, documents: TestDocument[]): Promise<void> {
  const transfer = await page.evaluateHandle((files) => {
    const data = new DataTransfer();
    for (const file of files) {
      const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
      data.items.add(new File([bytes], file.name, { type: file.mimeType }));
    }
    return data;
  }, documents.map((document) => ({ name: document.name, mimeType: document.mimeType, base64: document.buffer.toString('base64') })));
  await page.locator('body').dispatchEvent('dragenter', { dataTransfer: transfer });
  const overlay = page.getByTestId('drop-overlay');
  await expect(overlay).toBeVisible();
  await overlay.dispatchEvent('drop', { dataTransfer: transfer });
}

async function itemNamed(page: Page, name: string) {
  const item = page.locator('[data-list-item]', { hasText: name });
  // Extraction runs in the background; the list shows the document once it waits for review.
  await expect(async () => {
    await page.getByTestId('refresh').click();
    await expect(item).toBeVisible({ timeout: 2_000 });
  }).toPass({ timeout: 90_000 });
  return item;
}

test.describe('the invoice workspace', () => {
  test.setTimeout(180_000);

  test('takes a dropped text PDF, JPEG scan and 3-page TIFF and lists each once it is extracted', async ({ browser }) => {
    const run = Date.now().toString(36);
    const documents = [textPdfDocument(`racun-${run}.pdf`, `${run}-1`), jpegScan(`sken-${run}.jpg`, `${run}-2`), threePageTiff(`sken-${run}.tif`, `${run}-3`)];
    const clerk = await signedInPage(browser, 'bu.user');
    await chooseUnit(clerk);
    await dropOnWindow(clerk, documents);
    await expect(clerk.getByTestId('drop-overlay')).toBeHidden();
    for (const document of documents) {
      await expect(clerk.getByText(either(`Dokument ${document.name} je uspešno naložen.`, `Document ${document.name} was successfully uploaded.`))).toBeVisible({ timeout: 60_000 });
    }
    for (const document of documents) await itemNamed(clerk, document.name);
    await clerk.screenshot({ path: 'test-results/workspace-list.png' });
  });

  test('keeps a second reviewer off a held document, lets a read-only user read it, and gives the lock back', async ({ browser }) => {
    const clerk = await signedInPage(browser, 'bu.user');
    await expect(clerk.getByTestId('select-invoice')).toBeVisible();
    await chooseUnit(clerk);
    const items = clerk.locator('[data-list-item]');
    await expect(items.first()).toBeVisible();
    const [firstName, secondName] = (await items.locator('.v-list-item-title').allTextContents()).map((name) => name.trim());
    await clerk.screenshot({ path: 'test-results/workspace-empty.png' });

    await items.filter({ hasText: firstName }).click();
    await expect(clerk).toHaveURL(/\/dashboard\/[0-9a-f-]{36}$/);
    const address = new URL(clerk.url()).pathname;
    await expect(clerk.getByTestId('pdf-viewer-title')).toHaveText(firstName);
    await expect(clerk.getByTestId('review-actions')).toBeVisible();
    await expect(items.filter({ hasText: firstName })).toHaveCount(0);
    await clerk.screenshot({ path: 'test-results/workspace-open.png' });

    const second = await signedInPage(browser, 'bu.admin');
    await second.goto(address);
    await expect(second.getByText(either('Račun je že v pregledu!', 'Invoice is already in review!'))).toBeVisible();
    await expect(second).toHaveURL(/\/dashboard$/);
    await expect(second.getByTestId('invoice-review')).toHaveCount(0);

    const reader = await signedInPage(browser, 'bu.readonly');
    await reader.goto(address);
    await expect(reader.getByTestId('pdf-viewer-title')).toHaveText(firstName);
    await expect(reader).toHaveURL(new RegExp(`${address}$`));
    // Reading is all a read-only user does: no confirm, reject or merge.
    await expect(reader.getByTestId('details-tab')).toBeVisible();
    await expect(reader.getByTestId('review-actions')).toHaveCount(0);

    // Opening another document gives the first lock back, so the second reviewer gets it now.
    await items.filter({ hasText: secondName }).click();
    await expect(clerk.getByTestId('pdf-viewer-title')).toHaveText(secondName);
    await second.goto(address);
    await expect(second.getByTestId('pdf-viewer-title')).toHaveText(firstName);
    await expect(second.getByTestId('review-actions')).toBeVisible();
  });

  test('names refused files in their messages and sends nothing', async ({ browser }) => {
    const clerk = await signedInPage(browser, 'bu.user');
    await chooseUnit(clerk);
    const oversized = { name: 'prevelik.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(35 * 1024 * 1024 + 1, 0x20) };
    const wordFile = { name: 'dopis.docx', mimeType: 'application/octet-stream', buffer: Buffer.from('PK') };
    await dropOnWindow(clerk, [oversized, wordFile]);
    await expect(clerk.getByText(either('Datoteka prevelik.pdf presega največjo dovoljeno velikost 35 MB.', 'File prevelik.pdf exceeds maximum size of 35 MB.'))).toBeVisible();
    await expect(clerk.getByText(either('Vrsta datoteke ni podprta. Podprte vrste: jpg, jpeg, png, pdf, tif, tiff, bmp', 'File type not supported. Accepted types: jpg, jpeg, png, pdf, tif, tiff, bmp'))).toBeVisible();
    await expect(clerk.getByTestId('upload-progress')).toHaveCount(0);
  });

  test('an address of a document that does not exist goes back to the workspace with its message', async ({ browser }) => {
    const clerk = await signedInPage(browser, 'bu.user');
    await clerk.goto('/dashboard/00000000-0000-4000-8000-000000000000');
    await expect(clerk.getByText(either('Račun ne obstaja.', 'Invoice does not exist.'))).toBeVisible();
    await expect(clerk).toHaveURL(/\/dashboard$/);
  });

  test('a tenant left with one business unit, the one it worked in deleted, has the other chosen when the workspace opens, with its documents listed', async ({ page }) => {
    const company = await registeredCompany();
    await completeSetupOf(company.email, companyPassword);
    const token = await idTokenFor(company.email, companyPassword);
    const asCompany = async (method: string, path: string, body?: unknown) =>
      fetch(`${serviceOrigin}/api/${path}`, { method, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
    const run = Date.now().toString(36);
    const [kept, removed] = await Promise.all(
      [`Ostane ${run}`, `Odide ${run}`].map(async (name) => {
        const answer = await asCompany('POST', 'business-units', { name, ident: '', integration_type: 'ESLOG' });
        expect(answer.status, await answer.clone().text()).toBe(201);
        return (await answer.json()) as { aggregate_id: string; name: string };
      }),
    );
    const submitted = await asCompany('POST', 'v1/process-invoice', {
      base64file: Buffer.from(textPdf(invoiceLines(`E-${run}`))).toString('base64'),
      file_name: `edina-${run}.pdf`,
      business_unit_id: kept.aggregate_id,
    });
    expect(submitted.status).toBe(201);
    const { aggregate_id: documentId } = (await submitted.json()) as { aggregate_id: string };
    await expect
      .poll(async () => ((await (await asCompany('GET', `received-invoices/${documentId}?put_in_review=false`)).json()) as { status: string }).status, { timeout: 60_000 })
      .toBe('WAITING_REVIEW');

    await openInEnglish(page, '/login');
    await signInWithPassword(page, company.email, companyPassword);
    await expect(page.getByTestId('dashboard')).toBeVisible({ timeout: 15_000 });
    // With two units the workspace asks which one.
    const select = page.getByTestId('business-unit-select');
    await expect(select).not.toContainText(kept.name);
    await expect(select).not.toContainText(removed.name);
    // The user works in the unit that is then deleted.
    await select.click();
    await page.getByRole('option', { name: new RegExp(`^${removed.name} `) }).click();
    await expect(select).toContainText(removed.name);

    // Within the client: a new start would choose the first unit again.
    await page.getByTestId('drawer-button').click();
    await page.getByTestId('drawer').locator('a[href="/settings"]').click();
    await page.locator('a[href="/settings/business-units"]').click();
    await page.getByTestId('business-unit-table').locator('tbody tr', { hasText: removed.name }).getByRole('button').last().click();
    await page.getByTestId('unit-delete').click();
    await page.getByTestId('confirmation-dialog').getByTestId('confirm').click();
    await expect(page.getByTestId('business-unit-table').locator('tbody tr', { hasText: removed.name })).toHaveCount(0);

    await page.getByTestId('drawer').locator('a[href="/dashboard"]').click();
    await expect(page).toHaveURL(/\/dashboard$/);
    await expect(select).toContainText(kept.name);
    await expect(page.getByTestId(`invoice-item-${documentId}`)).toBeVisible();
  });
});
