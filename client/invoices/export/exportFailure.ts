import { isApiRefusal } from '../../core/api/apiError';
import { withCrashReporter } from '../../core/crashReports/crashReporter';
import { patchStatus } from '../invoiceService';
import { ExportError, InvoiceAlreadyInExportError } from './exportErrors';

export interface ExportAttempt {
  invoiceId: string;
  platform: 'desktop' | 'web';
  folderPath?: string;
}

const isConflict = (error: unknown) => isApiRefusal(error, 409);

function reportCrash(error: unknown, context: Record<string, unknown>): void {
  withCrashReporter((sentry) => sentry.captureException(error, { contexts: { invoice_export: context } }));
}

/**
 * Turns a failed export into its error kind. Another exporter at work (409) changes nothing;
 * anything else is reported and leaves the invoice `EXPORT_ERROR`, so a user can export it again.
 */
export async function failedExport(error: unknown, attempt: ExportAttempt, message: string): Promise<Error> {
  if (isConflict(error)) return new InvoiceAlreadyInExportError('Invoice is already being exported', attempt.invoiceId);
  const context = {
    invoice_id: attempt.invoiceId,
    ...(attempt.folderPath === undefined ? {} : { folder_path: attempt.folderPath }),
    platform: attempt.platform,
  };
  reportCrash(error, context);
  try {
    await patchStatus(attempt.invoiceId, 'EXPORT_ERROR');
  } catch (statusError) {
    reportCrash(statusError, { ...context, error_stage: 'status_update' });
  }
  return new ExportError(message, 'SAVE_TO_FOLDER_FAILED', { cause: error });
}
