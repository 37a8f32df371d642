import type { ServiceErrorBody } from './businessCodes';

/** The request of a failed call, as far as a report or a log may tell it. */
export interface ApiRequest {
  method?: string;
  url?: string;
  baseURL?: string;
  data?: unknown;
}

/** What the service answered to a failed call. */
export interface ApiAnswer {
  status: number;
  statusText: string;
  data: unknown;
  headers: Record<string, unknown>;
}

/**
 * How every call of the service API fails: with the service's answer when one came, without it
 * when the network, a time-out or a cancel ended the call. Callers ask this, never the HTTP
 * client's own error, so the HTTP client stays a detail of `serviceApi`.
 */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  /** The answer's HTTP status; undefined when no answer came. */
  readonly status: number | undefined;
  /** The service's error body, or an empty one when the answer carried none. */
  readonly body: ServiceErrorBody;
  /** The service's refusal code ("INVOICE_ALREADY_IN_REVIEW", …), when it named one. */
  readonly code: string | undefined;

  constructor(
    message: string,
    readonly request: ApiRequest,
    readonly answer: ApiAnswer | null = null,
    /** The caller cancelled the call (its signal was aborted). */
    readonly cancelled = false,
  ) {
    super(message);
    this.status = answer?.status;
    const data = answer?.data;
    this.body = typeof data === 'object' && data !== null ? (data as ServiceErrorBody) : {};
    this.code = typeof this.body.code === 'string' ? this.body.code : undefined;
  }

  /** What a log keeps of the failure: enough to find the call, nothing of its body. */
  toJSON() {
    return { name: this.name, message: this.message, status: this.status, code: this.code, method: this.request.method, url: this.request.url };
  }
}

/** Whether `error` is a failed call of the service API that got an answer with `status`. */
export function isApiRefusal(error: unknown, status: number): error is ApiError {
  return error instanceof ApiError && error.status === status;
}
