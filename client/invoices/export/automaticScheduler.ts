import { withCrashReporter } from '../../core/crashReports/crashReporter';
import type { Logger } from '../../core/logger';
import type { ReceivedInvoice } from '../model/receivedInvoice';
import { ExportError, FolderNotFoundError, InvoiceAlreadyInExportError } from './exportErrors';
import type { FileExportService } from './fileExportInterface';
import { Semaphore } from './semaphore';

export const exportIntervalMs = 120_000;
export const invoiceTimeoutMs = 30_000;
export const exportPermits = 15;

/** Business-unit `aggregate_id` to the folder its invoices are written into. */
export type FolderMap = ReadonlyMap<string, string>;

export interface FolderMaps {
  directExport: FolderMap;
  reviewRequired: FolderMap;
}

export interface SchedulerParts {
  isDesktop(): boolean;
  folderMaps(): FolderMaps;
  waitingForExport(): Promise<Record<string, ReceivedInvoice[]>>;
  exportService(): Promise<FileExportService>;
  log: Logger;
}

interface Configuration {
  name: keyof FolderMaps;
  takes(invoice: ReceivedInvoice): boolean;
}

// Direct-export units export everything; units that require review only export electronic
// invoices on their own, whose data need no review.
const configurations: readonly Configuration[] = [
  { name: 'directExport', takes: () => true },
  { name: 'reviewRequired', takes: (invoice) => (invoice.recognition_type ?? '').startsWith('eslog') },
];

class ExportTimeout extends Error {
  override readonly name = 'ExportTimeout';
  constructor() {
    super('Export timeout');
  }
}

/** Settles with `work`, or fails with `ExportTimeout` after `ms`; `work` itself goes on. */
function withTimeout<T>(work: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new ExportTimeout()), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

const errorMessage = (error: unknown) => (error instanceof Error ? error.message : String(error));
const errorType = (error: unknown) => (error instanceof Error ? error.name : typeof error);

/**
 * Exports, every two minutes, the invoices the service lists as waiting for export into their
 * business unit's folder. One cycle at a time; at most 15 invoices at once, each given 30 s.
 */
export function createAutomaticScheduler(parts: SchedulerParts) {
  const { log } = parts;
  const semaphore = new Semaphore(exportPermits);
  const inProgress = new Set<string>();
  let interval: ReturnType<typeof setInterval> | undefined;
  let cycleRunning = false;
  // A cycle that outlives a stop must not clear the running mark of the next session's cycle.
  let generation = 0;

  async function exportInvoice(invoice: ReceivedInvoice, businessUnitId: string, folderPath: string): Promise<void> {
    const invoiceId = invoice.aggregate_id;
    if (inProgress.has(invoiceId)) {
      log.debug({ invoice_id: invoiceId, business_unit_id: businessUnitId }, 'Invoice already being processed, skipping');
      return;
    }
    inProgress.add(invoiceId);
    await semaphore.acquire();
    log.info(
      {
        invoice_id: invoiceId,
        business_unit_id: businessUnitId,
        folder_path: folderPath,
        timeout_ms: invoiceTimeoutMs,
        available_permits: semaphore.availablePermits,
        queue_length: semaphore.queueLength,
      },
      'Started exporting invoice',
    );
    const started = performance.now();
    try {
      const service = await parts.exportService();
      await withTimeout(service.exportAndSaveFile(folderPath, invoiceId), invoiceTimeoutMs);
      log.info({ invoice_id: invoiceId, business_unit_id: businessUnitId, duration_ms: Math.round(performance.now() - started), folder_path: folderPath }, 'Invoice exported successfully');
    } catch (error) {
      const fields = {
        invoice_id: invoiceId,
        business_unit_id: businessUnitId,
        duration_ms: Math.round(performance.now() - started),
        folder_path: folderPath,
        error_type: errorType(error),
        error_message: errorMessage(error),
        is_timeout: error instanceof ExportTimeout,
      };
      if (error instanceof InvoiceAlreadyInExportError) {
        log.debug(fields, 'Invoice already in export, skipping');
      } else if (error instanceof ExportError || error instanceof FolderNotFoundError) {
        log.warn(fields, 'Failed to export invoice');
      } else {
        log.error(fields, 'Failed to export invoice');
        withCrashReporter((sentry) =>
          sentry.captureException(error, {
            contexts: { invoice_export: { invoice_id: invoiceId, business_unit_id: businessUnitId, folder_path: folderPath, timeout_duration: invoiceTimeoutMs } },
          }),
        );
      }
    } finally {
      inProgress.delete(invoiceId);
      semaphore.release();
    }
  }

  async function exportBusinessUnit(businessUnitId: string, folderPath: string, invoices: ReceivedInvoice[]): Promise<void> {
    const fields = { business_unit_id: businessUnitId, folder_path: folderPath, invoice_count: invoices.length };
    log.info(fields, 'Starting export for business unit');
    await Promise.allSettled(invoices.map((invoice) => exportInvoice(invoice, businessUnitId, folderPath)));
    log.info(fields, 'Completed export for business unit');
  }

  async function runCycle(): Promise<void> {
    if (cycleRunning) return;
    cycleRunning = true;
    const ownGeneration = generation;
    const started = performance.now();
    log.info({ export_interval_ms: exportIntervalMs, invoice_timeout_ms: invoiceTimeoutMs }, 'Starting export cycle');
    try {
      const waiting = await parts.waitingForExport();
      const totalInvoices = Object.values(waiting).reduce((sum, invoices) => sum + invoices.length, 0);
      log.info({ total_invoices: totalInvoices, business_units_count: Object.keys(waiting).length }, 'Fetched invoices waiting for export');
      let businessUnitsProcessed = 0;
      for (const configuration of configurations) {
        const configurationStarted = performance.now();
        const folders = parts.folderMaps()[configuration.name];
        const units = Object.entries(waiting).filter(([businessUnitId]) => folders.has(businessUnitId));
        businessUnitsProcessed += units.length;
        await Promise.allSettled(
          units.map(([businessUnitId, invoices]) => exportBusinessUnit(businessUnitId, folders.get(businessUnitId)!, invoices.filter(configuration.takes))),
        );
        log.info({ config_name: configuration.name, duration_ms: Math.round(performance.now() - configurationStarted) }, 'Configuration processing completed');
      }
      log.info(
        { cycle_duration_ms: Math.round(performance.now() - started), total_invoices: totalInvoices, business_units_processed: businessUnitsProcessed },
        'Export cycle completed successfully',
      );
    } catch (error) {
      log.error({ cycle_duration_ms: Math.round(performance.now() - started), error_type: errorType(error), error_message: errorMessage(error) }, 'Export cycle failed');
    } finally {
      if (ownGeneration === generation) cycleRunning = false;
    }
  }

  function stop(): void {
    if (interval !== undefined) log.info({ interval_id: Number(interval) }, 'Stopping automatic export scheduler');
    clearInterval(interval);
    interval = undefined;
    generation++;
    cycleRunning = false;
    inProgress.clear();
    log.info('Automatic export scheduler stopped');
  }

  function start(): void {
    stop();
    if (!parts.isDesktop()) {
      log.debug('Automatic export scheduler not started (web platform)');
      return;
    }
    interval = setInterval(() => void runCycle(), exportIntervalMs);
    log.info({ interval_ms: exportIntervalMs, platform: 'desktop' }, 'Automatic export scheduler started');
  }

  return { start, stop, runCycle, isRunning: () => interval !== undefined, invoicesInProgress: () => new Set(inProgress) };
}

export type AutomaticScheduler = ReturnType<typeof createAutomaticScheduler>;
