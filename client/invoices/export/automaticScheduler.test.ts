import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fetchExportData, fetchWaitingExport } from '../invoiceService';
import type { ReceivedInvoice } from '../model/receivedInvoice';
import { signInAs } from '../../test/demoSession';
import { confirmedInvoices, createFolderUnit, emptyFolder, invoicePdf, nodeFolders, recordingLogger, statusOf, visibleFiles } from '../../test/exportFixtures';
import { createAutomaticScheduler, exportIntervalMs, exportPermits, invoiceTimeoutMs, type FolderMaps, type SchedulerParts } from './automaticScheduler';
import { DesktopFileExportService } from './DesktopFileExportService';
import type { FileExportService } from './fileExportInterface';

const noFolders: FolderMaps = { directExport: new Map(), reviewRequired: new Map() };

function schedulerWith(parts: Partial<SchedulerParts>) {
  const { log, records } = recordingLogger();
  const scheduler = createAutomaticScheduler({
    isDesktop: () => true,
    folderMaps: () => noFolders,
    waitingForExport: fetchWaitingExport,
    exportService: async () => new DesktopFileExportService(nodeFolders()),
    log,
    ...parts,
  });
  const messages = () => records.map((record) => record.msg);
  const recorded = (message: string) => records.filter((record) => record.msg === message);
  return { scheduler, records, messages, recorded };
}

/** The real export, watched: how many run at once and in which order they start. */
function watchedExport(real: FileExportService) {
  const seen = { running: 0, most: 0, started: [] as string[] };
  const service: FileExportService = {
    async exportAndSaveFile(folderPath, invoiceId) {
      seen.started.push(invoiceId);
      seen.most = Math.max(seen.most, ++seen.running);
      try {
        return await real.exportAndSaveFile(folderPath, invoiceId);
      } finally {
        seen.running--;
      }
    },
  };
  return { service, seen };
}

beforeAll(async () => {
  await signInAs('bu.admin');
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the scheduler over time', () => {
  it('runs its first cycle two minutes after start, then every two minutes, and not after stop', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let asked = 0;
    const { scheduler, recorded } = schedulerWith({
      waitingForExport: () => {
        asked++;
        return fetchWaitingExport();
      },
    });
    scheduler.start();
    expect(recorded('Automatic export scheduler started')[0]).toMatchObject({ interval_ms: exportIntervalMs, platform: 'desktop' });

    await vi.advanceTimersByTimeAsync(exportIntervalMs - 1);
    expect(asked).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked).toBe(1);
    await vi.waitFor(() => expect(recorded('Export cycle completed successfully')).toHaveLength(1), { timeout: 10_000 });
    await vi.advanceTimersByTimeAsync(exportIntervalMs);
    expect(asked).toBe(2);

    scheduler.stop();
    expect(recorded('Stopping automatic export scheduler')).toHaveLength(1);
    expect(recorded('Automatic export scheduler stopped').length).toBeGreaterThan(0);
    await vi.advanceTimersByTimeAsync(3 * exportIntervalMs);
    expect(asked).toBe(2);
  });

  it('starts nothing without the desktop host', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const waitingForExport = vi.fn(fetchWaitingExport);
    const { scheduler, messages } = schedulerWith({ isDesktop: () => false, waitingForExport });
    scheduler.start();
    await vi.advanceTimersByTimeAsync(5 * exportIntervalMs);
    expect(waitingForExport).not.toHaveBeenCalled();
    expect(scheduler.isRunning()).toBe(false);
    expect(messages()).toContain('Automatic export scheduler not started (web platform)');
  });

  it('drops a tick that finds a cycle still running', async () => {
    let answer: (value: Record<string, ReceivedInvoice[]>) => void = () => undefined;
    const waitingForExport = vi.fn(() => new Promise<Record<string, ReceivedInvoice[]>>((done) => (answer = done)));
    const { scheduler, recorded } = schedulerWith({ waitingForExport });
    const first = scheduler.runCycle();
    await scheduler.runCycle();
    expect(waitingForExport).toHaveBeenCalledTimes(1);
    answer({});
    await first;
    const next = scheduler.runCycle();
    answer({});
    await next;
    expect(waitingForExport).toHaveBeenCalledTimes(2);
    expect(recorded('Export cycle completed successfully')).toHaveLength(2);
  });

  it('records a failed listing and runs again at the next tick', async () => {
    const { scheduler, recorded } = schedulerWith({ waitingForExport: () => Promise.reject(new TypeError('Network Error')) });
    await scheduler.runCycle();
    expect(recorded('Export cycle failed')[0]).toMatchObject({ level: 50, error_type: 'TypeError', error_message: 'Network Error' });
    await scheduler.runCycle();
    expect(recorded('Export cycle failed')).toHaveLength(2);
  });

  it('gives an export 30 seconds, then counts it failed and gives its permit back', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const hung: FileExportService = { exportAndSaveFile: () => new Promise(() => undefined) };
    const waiting = { unit: [{ aggregate_id: 'slow', business_unit_id: 'unit', status: 'CONFIRMED' }] };
    const { scheduler, recorded } = schedulerWith({
      exportService: async () => hung,
      waitingForExport: async () => waiting,
      folderMaps: () => ({ directExport: new Map([['unit', '/izvoz']]), reviewRequired: new Map() }),
    });
    const cycle = scheduler.runCycle();
    await vi.advanceTimersByTimeAsync(invoiceTimeoutMs - 1);
    expect(recorded('Failed to export invoice')).toEqual([]);
    expect(scheduler.invoicesInProgress()).toEqual(new Set(['slow']));
    await vi.advanceTimersByTimeAsync(1);
    await cycle;
    expect(recorded('Failed to export invoice')[0]).toMatchObject({ level: 50, invoice_id: 'slow', error_message: 'Export timeout', is_timeout: true, folder_path: '/izvoz' });
    expect(recorded('Started exporting invoice')[0]).toMatchObject({ available_permits: exportPermits - 1, queue_length: 0, timeout_ms: invoiceTimeoutMs });
    expect(scheduler.invoicesInProgress()).toEqual(new Set());
  });
});

describe('what a cycle exports', () => {
  it('exports 40 invoices of a direct-export unit with at most 15 at once, in the order they wait', { timeout: 180_000 }, async () => {
    const folder = await emptyFolder();
    const unitId = await createFolderUnit('DIRECT_EXPORT', folder);
    const files = Array.from({ length: 40 }, (_, index) => invoicePdf(`Paket ${String(index).padStart(2, '0')}.pdf`, `2026-${100 + index}`));
    const invoices = await confirmedInvoices(unitId, files);
    const { service, seen } = watchedExport(new DesktopFileExportService(nodeFolders()));
    const { scheduler, recorded } = schedulerWith({
      exportService: async () => service,
      folderMaps: () => ({ directExport: new Map([[unitId, folder]]), reviewRequired: new Map() }),
    });

    await scheduler.runCycle();

    expect(seen.most).toBe(exportPermits);
    expect((await fetchWaitingExport())[unitId]).toBeUndefined();
    expect(seen.started).toEqual(invoices.map((invoice) => invoice.aggregate_id));
    expect(await visibleFiles(folder)).toHaveLength(40 * 3);
    expect(await Promise.all(invoices.slice(0, 3).map((invoice) => statusOf(invoice.aggregate_id)))).toEqual(['EXPORTED', 'EXPORTED', 'EXPORTED']);
    expect(recorded('Invoice exported successfully')).toHaveLength(40);
    expect(recorded('Completed export for business unit')[0]).toMatchObject({ business_unit_id: unitId, folder_path: folder, invoice_count: 40 });
    expect(recorded('Export cycle completed successfully')[0]).toMatchObject({ business_units_processed: 1 });
    const queued = recorded('Started exporting invoice').map((record) => record.queue_length as number);
    expect(Math.max(...queued)).toBeGreaterThan(0);
  });

  it('takes every invoice of a direct-export unit but only e-SLOG ones of a unit that requires review', async () => {
    const invoice = (id: string, recognition_type: string): ReceivedInvoice => ({ aggregate_id: id, business_unit_id: '', status: 'CONFIRMED', recognition_type });
    const waiting = {
      direct: [invoice('d-scan', 'ocr'), invoice('d-eslog', 'eslog-xml')],
      review: [invoice('r-scan', 'ocr'), invoice('r-eslog', 'eslog-pdf'), invoice('r-text', 'text')],
      elsewhere: [invoice('x-eslog', 'eslog-xml')],
    };
    const exported: string[] = [];
    const { scheduler, recorded } = schedulerWith({
      waitingForExport: async () => waiting,
      exportService: async () => ({
        exportAndSaveFile: async (folderPath, invoiceId) => {
          exported.push(`${folderPath}:${invoiceId}`);
          return { success: true };
        },
      }),
      folderMaps: () => ({ directExport: new Map([['direct', 'D:']]), reviewRequired: new Map([['review', 'R:']]) }),
    });
    await scheduler.runCycle();
    expect(exported.sort()).toEqual(['D::d-eslog', 'D::d-scan', 'R::r-eslog']);
    expect(recorded('Fetched invoices waiting for export')[0]).toMatchObject({ total_invoices: 6, business_units_count: 3 });
    expect(recorded('Configuration processing completed').map((record) => record.config_name)).toEqual(['directExport', 'reviewRequired']);
  });

  it('skips quietly what another exporter holds and exports the rest', async () => {
    const folder = await emptyFolder();
    const unitId = await createFolderUnit('DIRECT_EXPORT', folder);
    const [held, free] = await confirmedInvoices(unitId, [invoicePdf('Zaklenjen.pdf', '2026-301'), invoicePdf('Prost.pdf', '2026-302')]);
    const { scheduler, recorded } = schedulerWith({
      // Another machine takes one invoice between this client's listing and its export.
      async waitingForExport() {
        const waiting = await fetchWaitingExport();
        await fetchExportData(held.aggregate_id, true);
        return waiting;
      },
      folderMaps: () => ({ directExport: new Map([[unitId, folder]]), reviewRequired: new Map() }),
    });
    await scheduler.runCycle();
    expect(recorded('Invoice already in export, skipping')[0]).toMatchObject({ invoice_id: held.aggregate_id, error_type: 'InvoiceAlreadyInExportError' });
    expect(recorded('Failed to export invoice')).toEqual([]);
    expect(await statusOf(held.aggregate_id)).toBe('IN_EXPORT');
    expect(await statusOf(free.aggregate_id)).toBe('EXPORTED');
    expect(await visibleFiles(folder)).toEqual(['Prost.pdf', 'Prost.xml', 'Prost_ENVELOPE.xml']);
  });
});
