// Evaluated in this order before anything starts: the logger with its store, the message
// catalogue, the store container.
import { logger } from './logger';
import './i18n/catalogue';
import { createStoreContainer } from './stores/storeContainer';
import { bootstrap } from './bootstrap/bootstrap';

bootstrap(createStoreContainer()).catch((error: unknown) => logger.fatal({ error }, 'Client start-up failed'));
