import type { ErrorEvent, EventHint } from '@sentry/vue';
import type { Logger } from '../logger';

/**
 * Decides what reaches the crash-report service. Every event that passes is also logged, so a
 * report can be found from the client's own log by its reference id.
 */
export function createCrashReportFilter(logger: Logger) {
  return (event: ErrorEvent, _hint: EventHint): ErrorEvent | null => {
    logger.warn({ event_id: event.event_id }, 'Crash report sent');
    return event;
  };
}
