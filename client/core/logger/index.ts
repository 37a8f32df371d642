import { createLogger } from './logger';
import { LogStore } from './logStore';

/** The client's one log store and root logger, created as the main chunk loads. */
export const logStore = new LogStore();
void logStore.open();

export const logger = createLogger(logStore);

export type { Logger, LogFields } from './logger';
