import type { AxiosRequestConfig } from 'axios';
import { isHttpError } from '../api/httpErrors';
import type { Breadcrumb, ErrorEvent, Event, EventHint } from '@sentry/vue';
import type { Logger } from '../logger';
import { businessErrorCodes, type ServiceErrorBody } from '../api/businessCodes';
import { buildSettings } from '../config/settings';
import { maskSecrets, redactedBody, withoutQuery } from '../privacy/secretFields';

/** Header names are compared without case, as HTTP does, whether the headers are a plain object or the client's own. */
function hasHeader(headers: unknown, name: string): boolean {
  if (typeof headers !== 'object' || headers === null) return false;
  const wanted = name.toLowerCase();
  return Object.entries(headers).some(([key, value]) => key.toLowerCase() === wanted && value !== undefined && value !== null);
}

/**
 * A call of the user pool or of the hosted sign-in endpoints: their answers carry tokens and
 * codes, so neither their bodies nor their headers go into a report.
 */
function isIdentityCall(config: AxiosRequestConfig | undefined): boolean {
  if (!config) return false;
  if (hasHeader(config.headers, 'X-Amz-Target')) return true;
  try {
    const address = new URL(config.url ?? '', config.baseURL ?? globalThis.location?.href);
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
  if (!isHttpError(error) || !error.response) return event;
  const { status, statusText, data, headers } = error.response;
  const body = (data ?? {}) as ServiceErrorBody;
  if (body.code && businessErrorCodes.includes(body.code)) return null;

  const type = `Http${status}Error${body.code ? `_${body.code}` : ''}`;
  const method = (error.config?.method ?? 'unknown-method').toUpperCase();
  const path = withoutQuery(error.config?.url ?? 'unknown-endpoint');
  const detail = body.details !== undefined ? JSON.stringify(body.details) : (body.message ?? statusText);
  const value = `${method} ${path} failed with status ${status}: ${detail}`;
  for (const exception of event.exception?.values ?? []) {
    exception.type = type;
    exception.value = value;
  }
  const identity = isIdentityCall(error.config);
  event.contexts = {
    ...event.contexts,
    Error: { error_id: body.error_id, code: body.code },
    http: {
      request: { url: error.config?.url, method: error.config?.method, data: identity ? undefined : redactedBody(error.config?.data) },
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
