import type { AxiosError, AxiosHeaders, AxiosInstance, AxiosRequestConfig, AxiosResponse, InternalAxiosRequestConfig } from 'axios';
import { ApiError } from './apiError';
import { loadOnce } from '../loading/loadOnce';
import { withCrashReporter } from '../crashReports/crashReporter';
import { runtimeConfig } from '../config/runtimeConfig';
import { logger } from '../logger';
import { environment } from '../platform/environment';

/** What the client of the service API needs from the session; connected once at start-up. */
export interface SessionHooks {
  /** The signed-in user's current tokens, renewed when needed; rejects when nobody is signed in. */
  session(): Promise<{ idToken: string }>;
  /** The tenant a request acts for when an operator works for another tenant. */
  tenantOverride(params: unknown): string | undefined;
  /** The session is gone and cannot be renewed. */
  signedOut(): void;
}

let hooks: SessionHooks | null = null;

export function connectSession(sessionHooks: SessionHooks): void {
  hooks = sessionHooks;
}

function sessionHooks(): SessionHooks {
  if (!hooks) throw new Error('The service API was used before the session was connected');
  return hooks;
}

export function isPublicEndpoint(url: string | undefined): boolean {
  return runtimeConfig.publicEndpoints.some((endpoint) => (url ?? '').includes(endpoint));
}

async function addSystemHeaders(headers: AxiosHeaders): Promise<void> {
  try {
    const platform = environment();
    const [version, machineId] = await Promise.all([platform.appVersion(), platform.machineId()]);
    headers.set('X-Application-Version', version);
    headers.set('X-Application-Platform', platform.platformWord);
    headers.set('X-Machine-ID', machineId);
  } catch (error) {
    logger.warn({ error }, 'Failed to add system headers to request');
  }
}

/** For operators: the tenant the request names, else the tenant they have selected. */
export function overrideTenantId(role: string, selectedTenantId: string | undefined, params: unknown): string | undefined {
  if (role !== 'ADMIN' || !selectedTenantId) return undefined;
  const requested = (params as Record<string, unknown> | undefined)?.tenant_id;
  return typeof requested === 'string' && requested ? requested : selectedTenantId;
}

async function identify(config: InternalAxiosRequestConfig): Promise<InternalAxiosRequestConfig> {
  if (isPublicEndpoint(config.url)) return config;
  const session = sessionHooks();
  let tokens;
  try {
    tokens = await session.session();
  } catch (error) {
    logger.warn({ error }, 'Authentication error');
    session.signedOut();
    throw error;
  }
  await addSystemHeaders(config.headers);
  const override = session.tenantOverride(config.params);
  if (override) config.headers.set('X-Override-Tenant-Id', override);
  config.headers.set('Authorization', `Bearer ${tokens.idToken}`);
  return config;
}

/**
 * The HTTP client's failure, recognised by the mark it carries: asking the client's own check
 * would put the client into the first download, and it loads only with the first call.
 */
function isHttpError(error: unknown): error is AxiosError {
  return typeof error === 'object' && error !== null && (error as { isAxiosError?: unknown }).isAxiosError === true;
}

/** The HTTP client's failure as the one error callers see; any other failure passes unchanged. */
function toApiError(error: unknown): unknown {
  if (!isHttpError(error)) return error;
  const { method, url, baseURL, data } = error.config ?? {};
  const answer = error.response
    ? { status: error.response.status, statusText: error.response.statusText, data: error.response.data, headers: { ...error.response.headers } }
    : null;
  return new ApiError(error.message, { method, url, baseURL, data }, answer, error.code === 'ERR_CANCELED');
}

async function recover(bare: AxiosInstance, error: unknown) {
  // The report and the caller get the same object, so that a failure nobody handles is not reported twice.
  const failure = toApiError(error);
  withCrashReporter((sentry) => sentry.captureException(failure));
  if (!isHttpError(error) || error.response?.status !== 401 || !error.config) throw failure;
  const session = sessionHooks();
  let tokens;
  try {
    tokens = await session.session();
  } catch (refreshError) {
    logger.warn({ error: refreshError }, 'Token refresh error');
    session.signedOut();
    throw refreshError;
  }
  error.config.headers.set('Authorization', `Bearer ${tokens.idToken}`);
  return bare.request(error.config);
}

type Options = Pick<AxiosRequestConfig, 'params' | 'signal' | 'headers' | 'responseType' | 'timeout'>;

/** A client of the service API at `baseURL`; `bare` repeats a request once after a 401, without interceptors. */
export function createServiceApi(baseURL: string) {
  // The HTTP client loads with the first call: the sign-in page talks only to the identity provider.
  const client = loadOnce(() =>
    import('axios').then(({ default: axios }) => {
      const settings = { baseURL, timeout: runtimeConfig.timeout, headers: { 'Content-Type': 'application/json' } };
      const instance = axios.create(settings);
      const bare = axios.create(settings);
      instance.interceptors.request.use(identify, (error: unknown) => {
        withCrashReporter((sentry) => sentry.captureException(error));
        return Promise.reject(error);
      });
      instance.interceptors.response.use((response) => response, (error: unknown) => recover(bare, error));
      return instance;
    }),
  );
  const call = <T>(send: (instance: AxiosInstance) => Promise<AxiosResponse<T>>) =>
    client()
      .then(send)
      .then(
        (r) => r.data,
        (error: unknown) => Promise.reject(toApiError(error)),
      );

  // Every call resolves to the answer's body; a failed call rejects with an `ApiError`. A session
  // that cannot be had (nobody signed in) rejects with the identity client's own error.
  return {
    get: <T>(path: string, options?: Options) => call<T>((c) => c.get<T>(path, options)),
    delete: <T>(path: string, options?: Options) => call<T>((c) => c.delete<T>(path, options)),
    post: <T>(path: string, body?: unknown, options?: Options) => call<T>((c) => c.post<T>(path, body, options)),
    put: <T>(path: string, body?: unknown, options?: Options) => call<T>((c) => c.put<T>(path, body, options)),
    patch: <T>(path: string, body?: unknown, options?: Options) => call<T>((c) => c.patch<T>(path, body, options)),
  };
}

/** The one client of the service API that every call of the client goes through. */
export const serviceApi = createServiceApi(runtimeConfig.baseURL);
