// Evaluated in this order before anything starts: the identity client and the session's
// reactions to it, the logger with its store, the message catalogue, the store container.
import { identityClient } from './identity/identityClient';
import { listenToAuthEvents } from './session/sessionFlow';
import { logger } from './logger';
import './i18n/catalogue';
import { createStoreContainer } from './stores/storeContainer';
import { bootstrap } from './bootstrap/bootstrap';

identityClient.configure();
listenToAuthEvents();
bootstrap(createStoreContainer()).catch((error: unknown) => logger.fatal({ error }, 'Client start-up failed'));
