import { ApiError, type ApiRequest } from '../api/apiError';
import type { Breadcrumb, ErrorEvent, Event, EventHint } from '@sentry/vue';
import type { Logger } from '../logger';
import { businessErrorCodes } from '../api/businessCodes';
import { buildSettings } from '../config/settings';
import { maskSecrets, redactedBody, withoutQuery } from '../privacy/secretFields';

/**
 * A call of the user pool or of the hosted sign-in endpoints: their answers carry tokens and
 * codes, so neither their bodies nor their headers go into a report.
 */
function isIdentityCall(request: ApiRequest): boolean {
  try {
    const address = new URL(request.url ?? '', request.baseURL ?? globalThis.location?.href);
    const userPool = new URL(buildSettings.identity.userPoolEndpoint);
    const hosted = new URL(buildSettings.identity.hostedDomain);
    if (address.origin === userPool.origin && address.pathname === userPool.pathname) return true;
    return address.origin === hosted.origin && /^\/(oauth2\/|logout)/.test(address.pathname);
  } catch {
    return false;
  }
}

/**
 * Failures of the service API reach crash reports under a label naming the status and the
 * service's code, so that reports group by what went wrong; business refusals never do.
 * Answers `null` to drop the event.
 */
export function shapeHttpEvent(event: ErrorEvent, hint: EventHint): ErrorEvent | null {
  const error = hint.originalException;
  if (!(error instanceof ApiError) || !error.answer) return event;
  const { status, statusText, data, headers } = error.answer;
  const { body, request } = error;
  if (error.code && businessErrorCodes.includes(error.code)) return null;

  const type = `Http${status}Error${body.code ? `_${body.code}` : ''}`;
  const method = (request.method ?? 'unknown-method').toUpperCase();
  const path = withoutQuery(request.url ?? 'unknown-endpoint');
  const detail = body.details !== undefined ? JSON.stringify(body.details) : (body.message ?? statusText);
  const value = `${method} ${path} failed with status ${status}: ${detail}`;
  for (const exception of event.exception?.values ?? []) {
    exception.type = type;
    exception.value = value;
  }
  const identity = isIdentityCall(request);
  event.contexts = {
    ...event.contexts,
    Error: { error_id: body.error_id, code: body.code },
    http: {
      request: { url: request.url, method: request.method, data: identity ? undefined : redactedBody(request.data) },
      response: identity ? { status, statusText } : { status, statusText, data, headers: { ...headers }, code: body.code },
    },
  };
  return event;
}

/** Breadcrumbs keep what happened, without the secrets and address queries it involved. */
export function scrubBreadcrumb(breadcrumb: Breadcrumb): Breadcrumb {
  return maskSecrets(breadcrumb);
}

/** Performance traces carry addresses and attributes of requests: the same rules apply. */
export function scrubTransaction<T extends Event>(event: T): T {
  return maskSecrets(event);
}

/**
 * Every event that passes is also logged, so a report can be found from the client's own log.
 * What is sent has its secrets masked and its addresses cut before their queries, wherever they
 * are: the page address, breadcrumbs, contexts, messages.
 */
export function createCrashReportFilter(logger: Logger) {
  return (event: ErrorEvent, hint: EventHint): ErrorEvent | null => {
    const shaped = shapeHttpEvent(event, hint);
    if (!shaped) return null;
    logger.warn({ event_id: shaped.event_id }, 'Crash report sent');
    return maskSecrets(shaped);
  };
}
