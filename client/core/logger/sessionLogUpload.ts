import { environment } from '../platform/environment';
import { withCrashReporter } from '../crashReports/crashReporter';
import { useAppStateStore } from '../session/appStateStore';
import { useUserStore } from '../session/userStore';
import { logStore, onErrorRecord } from './index';
import { browserOf, createLogUploader, type SessionMetadata } from './logUpload';
import { postLogs } from './logUploadService';

async function sessionMetadata(): Promise<SessionMetadata> {
  const { user } = useUserStore();
  const tenant = useAppStateStore().selectedTenant;
  const [appVersion, machineId] = await Promise.all([environment().appVersion(), environment().machineId()]);
  return {
    user_id: user.aggregate_id || 'anonymous',
    user_role: user.role || 'BU_READ_ONLY_USER',
    user_email: user.email,
    tenant_name: tenant?.name || 'unknown',
    tenant_id: tenant?.aggregate_id || 'unknown',
    browser: browserOf(globalThis.navigator?.userAgent),
    app_version: appVersion,
    platform: environment().platformWord,
    machine_id: machineId,
  };
}

/** The signed-in session's log upload: on request (diagnostics) and after every error record. */
export const logUploader = createLogUploader({
  userEmail: () => useUserStore().user.email,
  sessionMetadata,
  // The error record that starts an upload is still on its way into the store: it must be in it.
  getLogs: async (filter) => {
    await logStore.persistent.settled();
    return logStore.getLogs(filter);
  },
  clearLogs: () => logStore.clearLogs(),
  send: postLogs,
  reportMessage: (message) => withCrashReporter((sentry) => sentry.captureMessage(message, 'error')),
  reportFailure: (error) => withCrashReporter((sentry) => sentry.captureException(error)),
  now: Date.now,
});

export function startAutomaticLogUpload(): void {
  onErrorRecord((message) => void logUploader.uploadAfterError(message));
}
