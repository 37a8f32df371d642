import { serviceApi } from '../../core/api/serviceApi';
import { logStore } from '../../core/logger';
import { environment } from '../../core/platform/environment';

export interface SessionFacts {
  user_id?: string;
  user_role?: string;
  user_email?: string;
  tenant_name?: string;
  tenant_id?: string;
}

export interface UploadResult {
  success: boolean;
  message: string;
  uploadedCount?: number;
}

/**
 * Sends every stored log entry, newest first, with what identifies the session, and empties the
 * store once the service has them. Failures come back as the result, never through the logger,
 * so a failing upload cannot cause more log records.
 */
export async function uploadLogs(session: SessionFacts): Promise<UploadResult> {
  if (!session.user_email) return { success: false, message: 'User not authenticated' };
  try {
    const platform = environment();
    const [messages, appVersion, machineId] = await Promise.all([logStore.getLogs(), platform.appVersion(), platform.machineId()]);
    if (messages.length === 0) return { success: true, message: 'No logs to upload with current filters', uploadedCount: 0 };
    await serviceApi.post('logs', {
      messages,
      session_metadata: {
        user_id: session.user_id || 'anonymous',
        user_role: session.user_role || 'BU_READ_ONLY_USER',
        user_email: session.user_email,
        tenant_name: session.tenant_name || 'unknown',
        tenant_id: session.tenant_id || 'unknown',
        browser: navigator.userAgent.split(' ')[0] || 'unknown',
        app_version: appVersion,
        platform: platform.platformWord,
        machine_id: machineId,
      },
    });
    await logStore.clearLogs();
    return { success: true, message: 'Filtered logs uploaded successfully', uploadedCount: messages.length };
  } catch (error) {
    console.warn('Failed to upload filtered logs:', error);
    return { success: false, message: error instanceof Error ? error.message : 'Unknown error occurred' };
  }
}
