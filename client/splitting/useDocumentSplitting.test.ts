import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { PDFDocument } from 'pdf-lib';
import { processFile } from '../intake';
import { useInvoiceStore } from '../invoices';
import { getBusinessUnits } from '../core/organisation/organisationService';
import { catalogue } from '../core/i18n/catalogue';
import { useSnackbar } from '../core/snackbar/useSnackbar';
import { forgetRecordedRequests, recordedRequests, signInAs } from '../test/demoSession';
import { useDocumentSplitting } from './useDocumentSplitting';

let unitId = '';
let shownBefore = new Set<unknown>();

beforeAll(async () => {
  await signInAs('bu.user');
  unitId = (await getBusinessUnits()).results.find((unit) => unit.active)!.aggregate_id;
});

beforeEach(async () => {
  catalogue.global.locale.value = 'en';
  // The message list is shared and read-only: each test reads what came after its start.
  shownBefore = new Set(useSnackbar().snackbars);
  await forgetRecordedRequests();
});

async function mail(pageCount: number): Promise<File> {
  const document = await PDFDocument.create();
  for (let page = 0; page < pageCount; page++) document.addPage([595, 842]);
  return new File([(await document.save()) as BlobPart], 'mail.pdf', { type: 'application/pdf' });
}

function workspace() {
  return useDocumentSplitting((file, businessUnitId) => processFile(file, businessUnitId, useInvoiceStore(), { delayMs: 0 }));
}

const shown = () => useSnackbar().snackbars.filter((entry) => !shownBefore.has(entry)).map((entry) => ({ message: entry.translate ? catalogue.global.t(entry.message) : entry.message, color: entry.color }));
const submissions = async () => (await recordedRequests()).filter((request) => request.method === 'POST' && request.path.endsWith('/v1/process-invoice'));

describe('sending ranges to a business unit', () => {
  it('sends every range marked with the keys and offers the completion dialog', { timeout: 30_000 }, async () => {
    const splitting = workspace();
    splitting.load([await mail(12)]);
    splitting.setPageCount(12);
    splitting.onStartRange(5);
    splitting.onStartRange(9);
    splitting.onEndRange(12);
    expect(splitting.rangesInForce.value).toEqual([{ from: 1, to: 4 }, { from: 5, to: 8 }, { from: 9, to: 12 }]);

    splitting.askToSend('all');
    expect(splitting.businessUnitDialogOpen.value).toBe(true);
    await splitting.onBusinessUnitChosen(unitId);

    expect(await submissions()).toHaveLength(3);
    expect(shown()).toEqual([{ message: 'Document sent for processing successfully.', color: 'success' }]);
    expect(splitting.completionDialogOpen.value).toBe(true);
    expect([splitting.busy.value, splitting.sendTarget.value, splitting.businessUnitDialogOpen.value]).toEqual([false, null, false]);

    splitting.continueWorking();
    expect(splitting.file.value?.name).toBe('mail.pdf');
    expect(splitting.rangesInForce.value).toHaveLength(3);
  });

  it('stops at a range that cannot be sent: the ranges before it stay sent, the ones after it are not sent', { timeout: 30_000 }, async () => {
    const splitting = workspace();
    splitting.load([await mail(12)]);
    splitting.setPageCount(12);
    splitting.onEndRange(4);
    splitting.onAddRange();
    splitting.editRange(1, 'from', 11);
    splitting.editRange(1, 'to', 13);
    splitting.onStartRange(6);

    splitting.askToSend('all');
    await splitting.onBusinessUnitChosen(unitId);

    expect(await submissions()).toHaveLength(1);
    expect(shown()).toEqual([{ message: 'Error processing.', color: 'error' }]);
    expect(splitting.completionDialogOpen.value).toBe(false);
    expect(splitting.busy.value).toBe(false);
  });

  it('sends the extract list as one document, and nothing when the dialog is cancelled', { timeout: 30_000 }, async () => {
    const splitting = workspace();
    splitting.load([await mail(12)]);
    splitting.setPageCount(12);
    splitting.extractText.value = '1-3, 5';

    splitting.askToSend('extract');
    await splitting.onBusinessUnitChosen(null);
    expect(await submissions()).toHaveLength(0);
    expect(splitting.sendTarget.value).toBeNull();

    splitting.askToSend('extract');
    await splitting.onBusinessUnitChosen(unitId);
    expect(await submissions()).toHaveLength(1);
    expect(splitting.completionDialogOpen.value).toBe(true);
  });

  it('reports a single refused submission with the general message', { timeout: 30_000 }, async () => {
    const splitting = workspace();
    splitting.load([await mail(3)]);
    splitting.setPageCount(3);
    splitting.askToSend({ range: 0 });
    await splitting.onBusinessUnitChosen('00000000-0000-4000-8000-000000000000');
    expect(shown()).toEqual([{ message: 'Error processing.', color: 'error' }]);
    expect(splitting.completionDialogOpen.value).toBe(false);
  });
});

describe('a file that cannot be split', () => {
  it('fails saving and sending with their messages and leaves the page usable', { timeout: 30_000 }, async () => {
    const splitting = workspace();
    splitting.load([new File(['%PDF-1.4\nbroken'], 'broken.pdf', { type: 'application/pdf' })]);
    await splitting.saveAll();
    splitting.askToSend('all');
    await splitting.onBusinessUnitChosen(unitId);
    expect(shown()).toEqual([
      { message: 'Error extracting pages', color: 'error' },
      { message: 'Error processing.', color: 'error' },
    ]);
    expect(await submissions()).toHaveLength(0);
    expect(splitting.busy.value).toBe(false);

    splitting.reset();
    expect([splitting.file.value, splitting.pageCount.value, splitting.rangesInForce.value]).toEqual([null, 0, []]);
  });
});

describe('fixed mode', () => {
  it('cuts the pages into equal ranges and keeps the keys on the custom ranges', async () => {
    const splitting = workspace();
    splitting.load([new File([], 'twelve.pdf')]);
    splitting.rangeMode.value = 'fixed';
    splitting.pagesPerDocument.value = 5;
    splitting.setPageCount(12);
    await nextTick();
    expect(splitting.rangesInForce.value).toEqual([{ from: 1, to: 5 }, { from: 6, to: 10 }, { from: 11, to: 12 }]);
    splitting.onEndRange(7);
    expect(splitting.rangesInForce.value).toHaveLength(3);
    expect(splitting.customRanges.value).toEqual([{ from: 1, to: 7 }]);
    expect(splitting.canDoAll.value).toBe(true);
    splitting.pagesPerDocument.value = null;
    expect(splitting.canDoAll.value).toBe(false);
  });
});
