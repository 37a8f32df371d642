import type { AxiosError } from 'axios';

/**
 * The HTTP client's failure, recognised by the mark it carries rather than by its class, so that
 * code running before the client has loaded does not have to load it to ask.
 */
export function isHttpError(error: unknown): error is AxiosError {
  return typeof error === 'object' && error !== null && (error as { isAxiosError?: unknown }).isAxiosError === true;
}
