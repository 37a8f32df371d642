import { createLogger } from './logger';
import { LogStore } from './logStore';

/** The client's one log store and root logger, created as the main chunk loads. */
export const logStore = new LogStore();
void logStore.open();

let errorListener: ((message: string) => void) | null = null;

export const logger = createLogger(logStore, (message) => errorListener?.(message));

/** Who is told of each error record: the automatic log upload, once the session can send one. */
export function onErrorRecord(listener: (message: string) => void): void {
  errorListener = listener;
}

export type { Logger, LogFields } from './logger';
