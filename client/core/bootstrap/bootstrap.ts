import { createApp, type Component } from 'vue';
import type { Pinia } from 'pinia';
import { markStep } from './marks';
import { logger } from '../logger';
import { startCrashReporting } from '../plugins/crashReporting';
import { initGlobalErrorHandler } from '../errors/globalErrorHandler';
import { createLoggerPlugin } from '../plugins/logger';
import { permissionDirective } from '../permissions/permissionDirective';
import { registerGlobalComponents } from '../components/globalComponents';
import { startLoadingRoboto } from '../plugins/fonts';
import { vuetify } from '../plugins/vuetify';
import { catalogue } from '../i18n/catalogue';
import { getLocale } from '../i18n/languages';
import { setLocale } from '../i18n/setLocale';
import { initService } from '../session/initService';
import { forgetSpentSignInCode, router } from '../router';

declare global {
  interface Window {
    logger?: typeof logger;
  }
}

/**
 * Starts the client in its fixed order. The router comes last so that the first navigation
 * already sees the restored session.
 */
export async function bootstrap(pinia: Pinia, root: Component): Promise<void> {
  markStep('createApp');
  const app = createApp(root);

  markStep('crashReporting');
  let firstPageShown!: () => void;
  startCrashReporting(app, logger, new Promise<void>((done) => (firstPageShown = done)));

  markStep('globalErrorHandler');
  initGlobalErrorHandler(app, logger);

  markStep('globalComponents');
  registerGlobalComponents(app);
  app.directive('permission', permissionDirective);
  app.use(createLoggerPlugin(logger));

  markStep('uiPlugins');
  startLoadingRoboto();
  app.use(pinia);
  app.use(vuetify);
  app.use(catalogue);
  setLocale(getLocale());

  markStep('initService');
  await initService();

  markStep('router');
  app.use(router);
  app.mount('#app');
  void router.isReady().then(firstPageShown, firstPageShown);
  void forgetSpentSignInCode();
  logger.info('App mounted');
  window.logger = logger;
  markStep('mounted');
}
