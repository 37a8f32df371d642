import type { App } from 'vue';
import * as Sentry from '@sentry/vue';
import { buildSettings } from '../config/settings';
import { createCrashReportFilter, scrubBreadcrumb, scrubTransaction } from '../crashReports/eventFilter';
import { attachStoreStates } from '../crashReports/storeState';
import type { Logger } from '../logger';

export function startCrashReporting(app: App, logger: Logger): void {
  Sentry.init({
    app,
    dsn: buildSettings.crashReports.dsn,
    environment: 'production',
    tracesSampleRate: 0.1,
    attachStacktrace: true,
    integrations: [Sentry.browserTracingIntegration()],
    beforeSend: createCrashReportFilter(logger),
    beforeBreadcrumb: scrubBreadcrumb,
    beforeSendTransaction: scrubTransaction,
  });
  attachStoreStates();
}
