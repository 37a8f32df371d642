import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { processFile, type SubmittingStore } from './fileProcessingService';
import { useUploadStore } from './uploadStore';
import { snackbarsShownFromNow } from '../test/snackbarsShown';
import { catalogue } from '../core/i18n/catalogue';

interface Attempt {
  kind: 'single' | 'batch';
  name: string;
  type: string;
  unit: string;
  key: string | undefined;
  at: number;
}

/** A store whose submissions fail as scripted per file name (number of failures before success; Infinity: always). */
function scriptedStore(failures: Record<string, number> = {}) {
  const attempts: Attempt[] = [];
  const submit = (kind: Attempt['kind']) => async (file: File, unit: string, options?: { idempotencyKey?: string }) => {
    attempts.push({ kind, name: file.name, type: file.type, unit, key: options?.idempotencyKey, at: Date.now() });
    const tried = attempts.filter((attempt) => attempt.name === file.name).length;
    if (tried <= (failures[file.name] ?? 0)) throw new Error(`refused ${file.name}`);
  };
  const store: SubmittingStore = { processInvoiceFile: submit('single'), processBatchDocumentFile: submit('batch') };
  return { store, attempts };
}

const pdf = (name: string) => new File(['%PDF-1.4'], name, { type: 'application/pdf' });

let shown: ReturnType<typeof snackbarsShownFromNow>;

beforeEach(() => {
  vi.useFakeTimers();
  setActivePinia(createPinia());
  catalogue.global.locale.value = 'en';
  shown = snackbarsShownFromNow();
});
afterEach(() => vi.useRealTimers());

describe('submitting one file', () => {
  it('tries three times 500 ms apart with one key, and counts a third success as done', async () => {
    const { store, attempts } = scriptedStore({ 'a.pdf': 2 });
    const start = Date.now();
    const done = processFile(pdf('a.pdf'), 'bu-1', store);
    await vi.advanceTimersByTimeAsync(499);
    expect(attempts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(500);
    await expect(done).resolves.toBeUndefined();
    expect(attempts.map((attempt) => attempt.at - start)).toEqual([0, 500, 1000]);
    expect(new Set(attempts.map((attempt) => attempt.key)).size).toBe(1);
    expect(attempts[0].key).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('fails with the last error after the last attempt, and gives each file its own key', async () => {
    const { store, attempts } = scriptedStore({ 'b.pdf': Infinity });
    const failed = processFile(pdf('b.pdf'), 'bu-1', store, { retryCount: 2, delayMs: 100 }).catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(100);
    expect(await failed).toBe('refused b.pdf');
    expect(attempts).toHaveLength(2);
    await processFile(pdf('c.pdf'), 'bu-1', store);
    expect(attempts[2].key).not.toBe(attempts[0].key);
  });

  it.each([
    [true, 'batch'],
    [false, 'single'],
  ])('with batch splitting %s sends the %s form', async (batchSplit, kind) => {
    const { store, attempts } = scriptedStore();
    await processFile(pdf('d.pdf'), 'bu-2', store, { batchSplit });
    expect(attempts.map((attempt) => [attempt.kind, attempt.unit])).toEqual([[kind, 'bu-2']]);
  });

  it('names raw bytes "file" and keeps their media type', async () => {
    const { store, attempts } = scriptedStore();
    await processFile({ bytes: new Uint8Array([37, 80, 68, 70]), type: 'application/pdf' }, 'bu-1', store);
    expect(attempts.map((attempt) => [attempt.name, attempt.type])).toEqual([['file', 'application/pdf']]);
  });
});

describe('uploading from the workspace', () => {
  const messages = () => shown().map((entry) => [entry.message, entry.color, entry.timeout, entry.isUploadSnackbar]);

  it('goes on after a file that fails for good and closes the notice 2 s after the last file', async () => {
    const { store, attempts } = scriptedStore({ 'second.pdf': Infinity });
    const upload = useUploadStore();
    const files = [pdf('first.pdf'), pdf('second.pdf'), pdf('third.pdf')];
    upload.announce(files);
    expect(upload.progress).toMatchObject({ visible: true, done: 0, total: 3, percentage: 0 });
    const running = upload.upload(files, { businessUnitId: 'bu-1', batchSplit: false, invoiceStore: store });
    expect(upload.progress.running).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    await running;
    expect(attempts.map((attempt) => attempt.name)).toEqual(['first.pdf', 'second.pdf', 'second.pdf', 'second.pdf', 'third.pdf']);
    expect(messages()).toEqual([
      ['Document first.pdf was successfully uploaded.', 'success', 3000, true],
      ['modules.dashboard.error_uploading', 'error', 8000, true],
      ['Document third.pdf was successfully uploaded.', 'success', 3000, true],
    ]);
    expect(upload.progress).toMatchObject({ done: 2, total: 3, percentage: 100, running: false, currentFileName: '', visible: true });
    await vi.advanceTimersByTimeAsync(1999);
    expect(upload.progress.visible).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(upload.progress).toMatchObject({ visible: false, done: 0, total: 0 });
  });

  it('shows the current file and its share while it is sent', async () => {
    const { store } = scriptedStore({ 'b.pdf': 1 });
    const upload = useUploadStore();
    const files = [pdf('a.pdf'), pdf('b.pdf')];
    upload.announce(files);
    const running = upload.upload(files, { businessUnitId: 'bu-1', batchSplit: false, invoiceStore: store });
    await vi.advanceTimersByTimeAsync(0);
    expect(upload.progress).toMatchObject({ currentFileName: 'b.pdf', percentage: 50, done: 1 });
    await vi.advanceTimersByTimeAsync(500);
    await running;
  });

  it('sends nothing without a business unit, and only one upload runs at a time', async () => {
    const { store, attempts } = scriptedStore({ 'slow.pdf': 1 });
    const upload = useUploadStore();
    await upload.upload([pdf('x.pdf')], { businessUnitId: null, batchSplit: false, invoiceStore: store });
    expect(attempts).toEqual([]);
    const first = upload.upload([pdf('slow.pdf')], { businessUnitId: 'bu', batchSplit: false, invoiceStore: store });
    await upload.upload([pdf('other.pdf')], { businessUnitId: 'bu', batchSplit: false, invoiceStore: store });
    await vi.advanceTimersByTimeAsync(500);
    await first;
    expect(attempts.map((attempt) => attempt.name)).toEqual(['slow.pdf', 'slow.pdf']);
  });

  it('offers closing only when nothing is sent', async () => {
    const upload = useUploadStore();
    upload.announce([pdf('a.pdf')]);
    upload.progress.running = true;
    upload.dismiss();
    expect(upload.progress.visible).toBe(true);
    upload.progress.running = false;
    upload.dismiss();
    expect(upload.progress).toMatchObject({ visible: false, total: 0 });
  });
});
