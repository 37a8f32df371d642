import type { LogFilter, StoredLogEntry } from './logEntry';

export interface SessionMetadata {
  user_id: string;
  user_role: string;
  user_email: string;
  tenant_name: string;
  tenant_id: string;
  browser: string;
  app_version: string;
  platform: string;
  machine_id: string;
}

export interface LogUploadBody {
  messages: StoredLogEntry[];
  session_metadata: SessionMetadata;
}

export interface UploadResult {
  success: boolean;
  message: string;
  uploadedCount?: number;
}

/** What an upload needs from the session, the log store, the service and the crash reporter. */
export interface LogUploadDependencies {
  /** The signed-in user's e-mail address; empty when nobody is signed in. */
  userEmail(): string;
  sessionMetadata(): Promise<SessionMetadata>;
  getLogs(filter?: LogFilter): Promise<StoredLogEntry[]>;
  clearLogs(): Promise<void>;
  send(body: LogUploadBody): Promise<unknown>;
  reportMessage(message: string): void;
  reportFailure(error: unknown): void;
  now(): number;
}

export const automaticUploadLimit = 100;
export const failureLimit = 3;
export const backOffMs = 10 * 60 * 1000;

/** The user-agent string up to its first blank. */
export function browserOf(userAgent: string | undefined): string {
  return userAgent?.split(' ')[0] || 'unknown';
}

/**
 * Uploads stored log records on request and after every error record. Nothing here writes
 * through the logger: a failing upload must not log an error that starts another upload.
 */
export function createLogUploader(dependencies: LogUploadDependencies) {
  let failures = 0;
  let lastFailure = 0;

  async function uploadLogs(filter?: LogFilter): Promise<UploadResult> {
    if (!dependencies.userEmail()) return { success: false, message: 'User not authenticated' };
    try {
      const [sessionMetadata, messages] = await Promise.all([dependencies.sessionMetadata(), dependencies.getLogs(filter)]);
      if (messages.length === 0) return { success: true, message: 'No logs to upload with current filters', uploadedCount: 0 };
      await dependencies.send({ messages, session_metadata: sessionMetadata });
      await dependencies.clearLogs();
      return { success: true, message: 'Filtered logs uploaded successfully', uploadedCount: messages.length };
    } catch (error) {
      console.warn('Failed to upload filtered logs:', error);
      return { success: false, message: error instanceof Error && error.message ? error.message : 'Unknown error occurred' };
    }
  }

  function noteFailure(error: unknown): void {
    failures += 1;
    lastFailure = dependencies.now();
    dependencies.reportFailure(error);
  }

  async function uploadAfterError(recordMessage: string): Promise<void> {
    const sinceFailure = dependencies.now() - lastFailure;
    if (failures >= failureLimit && sinceFailure < backOffMs) return;
    if (sinceFailure >= backOffMs) failures = 0;
    try {
      const result = await uploadLogs({ limit: automaticUploadLimit });
      if (!result.success) {
        noteFailure(new Error(result.message));
        return;
      }
      failures = 0;
      lastFailure = 0;
      dependencies.reportMessage(`Console Error: ${recordMessage}, for more details check Cloud Watch`);
    } catch (error) {
      noteFailure(error);
    }
  }

  return { uploadLogs, uploadAfterError };
}

export type LogUploader = ReturnType<typeof createLogUploader>;
