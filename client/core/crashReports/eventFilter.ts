import { isAxiosError } from 'axios';
import type { ErrorEvent, EventHint } from '@sentry/vue';
import type { Logger } from '../logger';
import { businessErrorCodes, type ServiceErrorBody } from '../api/businessCodes';
import { redactedBody } from '../privacy/secretFields';

/**
 * Failures of the service API reach crash reports under a label naming the status and the
 * service's code, so that reports group by what went wrong; business refusals never do.
 * Answers `null` to drop the event.
 */
export function shapeHttpEvent(event: ErrorEvent, hint: EventHint): ErrorEvent | null {
  const error = hint.originalException;
  if (!isAxiosError(error) || !error.response) return event;
  const { status, statusText, data, headers } = error.response;
  const body = (data ?? {}) as ServiceErrorBody;
  if (body.code && businessErrorCodes.includes(body.code)) return null;

  const type = `Http${status}Error${body.code ? `_${body.code}` : ''}`;
  const method = (error.config?.method ?? 'unknown-method').toUpperCase();
  const path = error.config?.url ?? 'unknown-endpoint';
  const detail = body.details !== undefined ? JSON.stringify(body.details) : (body.message ?? statusText);
  const value = `${method} ${path} failed with status ${status}: ${detail}`;
  for (const exception of event.exception?.values ?? []) {
    exception.type = type;
    exception.value = value;
  }
  event.contexts = {
    ...event.contexts,
    Error: { error_id: body.error_id, code: body.code },
    http: {
      request: { url: error.config?.url, method: error.config?.method, data: redactedBody(error.config?.data) },
      response: { status, statusText, data, headers: { ...headers }, code: body.code },
    },
  };
  return event;
}

/** Every event that passes is also logged, so a report can be found from the client's own log. */
export function createCrashReportFilter(logger: Logger) {
  return (event: ErrorEvent, hint: EventHint): ErrorEvent | null => {
    const shaped = shapeHttpEvent(event, hint);
    if (shaped) logger.warn({ event_id: shaped.event_id }, 'Crash report sent');
    return shaped;
  };
}
