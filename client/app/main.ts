// The client's entry and the one place that connects the spine, the platform and the features.
// Evaluated in this order before anything starts: the array methods older engines lack, the
// platform, the identity client and the session's reactions to it, the logger with its store, the
// message catalogue, the store container.
import './arrayCopyMethods';
import { platform } from '../desktop/platform';
import { provideEnvironment } from '../core/platform/environment';
import { identityClient } from '../core/identity/identityClient';
import { listenToAuthEvents } from '../core/session/sessionFlow';
import { connectSessionToServiceApi } from '../core/session/connectSession';
import { logger } from '../core/logger';
import { startAutomaticLogUpload } from '../core/logger/sessionLogUpload';
import '../core/i18n/catalogue';
import { createStoreContainer } from '../core/stores/storeContainer';
import { bootstrap } from '../core/bootstrap/bootstrap';
import App from './App.vue';
import { loadedWhenStarted, runWhileSignedIn } from '../core/session/sessionWork';

provideEnvironment(platform);
connectSessionToServiceApi();
identityClient.configure();
listenToAuthEvents();
runWhileSignedIn(
  loadedWhenStarted(
    () => import('../invoices/export/automaticExport').then((module) => module.automaticExport),
    (error) => logger.error({ error }, 'The automatic export could not be loaded'),
  ),
);
startAutomaticLogUpload();
bootstrap(createStoreContainer(), App).catch((error: unknown) => logger.fatal({ error }, 'Client start-up failed'));
