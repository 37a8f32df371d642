import type { App } from 'vue';
import { buildSettings } from '../config/settings';
import { loadCrashReporter } from '../crashReports/crashReporter';
import { createCrashReportFilter, scrubBreadcrumb, scrubTransaction } from '../crashReports/eventFilter';
import { attachStoreStates } from '../crashReports/storeState';
import type { Logger } from '../logger';

/**
 * Starts the crash reporter in the background once the first page is shown; until it has
 * loaded, the logger alone records failures.
 */
export function startCrashReporting(app: App, logger: Logger, firstPageShown: Promise<unknown>): void {
  loadCrashReporter(firstPageShown, (sentry) => {
    sentry.init({
      app,
      dsn: buildSettings.crashReports.dsn,
      environment: 'production',
      tracesSampleRate: 0.1,
      // Whole transactions, so the scrubbing of their addresses below applies: streamed spans
      // would pass `beforeSendTransaction` by.
      traceLifecycle: 'static',
      attachStacktrace: true,
      integrations: [sentry.browserTracingIntegration()],
      beforeSend: createCrashReportFilter(logger),
      beforeBreadcrumb: scrubBreadcrumb,
      beforeSendTransaction: scrubTransaction,
    });
    attachStoreStates(sentry);
  }).catch((error: unknown) => logger.error({ error }, 'Crash reporting could not start'));
}
