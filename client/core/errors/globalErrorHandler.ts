import type { App, ComponentPublicInstance } from 'vue';
import type { Logger } from '../logger';
import { reportIfNotYetLoaded } from '../crashReports/crashReporter';

let initialized = false;

function componentName(instance: ComponentPublicInstance | null): string {
  return instance?.$options?.name ?? instance?.$options?.__name ?? 'unknown';
}

function describe(value: unknown): { message: string; stack?: string } {
  if (value instanceof Error) return { message: value.message, stack: value.stack };
  return { message: String(value) };
}

/**
 * Sends component errors, framework warnings, script errors and unhandled rejections to the log.
 * Handlers installed earlier on the application (crash reporting) keep running after ours.
 */
export function initGlobalErrorHandler(app: App, logger: Logger): void {
  if (initialized) {
    logger.warn('Global error handler already initialized');
    return;
  }
  initialized = true;

  const previousErrorHandler = app.config.errorHandler;
  app.config.errorHandler = (error, instance, info) => {
    const { message, stack } = describe(error);
    logger.error(
      {
        error: {
          message,
          stack,
          component: componentName(instance),
          errorInfo: info,
          route: window.location.pathname,
          timestamp: new Date().toISOString(),
        },
      },
      message,
    );
    try {
      previousErrorHandler?.(error, instance, info);
    } catch (rethrown) {
      // Crash reporting hands the error back when no handler came before it; it is handled here.
      if (rethrown !== error) throw rethrown;
    }
  };

  const previousWarnHandler = app.config.warnHandler;
  app.config.warnHandler = (message, instance, trace) => {
    logger.warn({ message, component: componentName(instance), trace, timestamp: new Date().toISOString() }, message);
    previousWarnHandler?.(message, instance, trace);
  };

  window.addEventListener('error', (event) => {
    logger.warn(
      {
        message: event.message,
        filename: event.filename,
        lineno: event.lineno,
        colno: event.colno,
        stack: event.error instanceof Error ? event.error.stack : undefined,
        url: window.location.href,
        userAgent: navigator.userAgent,
        timestamp: new Date().toISOString(),
      },
      'Global script error',
    );
    reportIfNotYetLoaded(event.error ?? event.message);
  });

  window.addEventListener('unhandledrejection', (event) => {
    const { message, stack } = describe(event.reason);
    logger.warn({ reason: message, stack, url: window.location.href, timestamp: new Date().toISOString() }, 'Unhandled Promise Rejection');
    reportIfNotYetLoaded(event.reason);
    event.preventDefault();
  });

  logger.info('Global error handling initialized');
}

