import { inject, type App } from 'vue';
import type { Logger } from '../logger';

const loggerInjectionName = 'logger';

declare module 'vue' {
  interface ComponentCustomProperties {
    $logger: Logger;
  }
}

export function createLoggerPlugin(logger: Logger) {
  return {
    install(app: App) {
      app.config.globalProperties.$logger = logger;
      app.provide(loggerInjectionName, logger);
    },
  };
}

export function useLogger(): Logger {
  const logger = inject<Logger | null>(loggerInjectionName, null);
  if (!logger) throw new Error('Logger not provided. Make sure the logger plugin is installed.');
  return logger;
}
