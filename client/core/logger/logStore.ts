import { FallbackLogStore } from './fallbackLogStore';
import { IndexedDbLogStore } from './indexedDbLogStore';
import { createLogEntry, type LogFilter, type LogRecord, type StoredLogEntry } from './logEntry';

/** The persistent store, with the in-memory store taking whatever it cannot keep. */
export class LogStore {
  readonly fallback = new FallbackLogStore();
  readonly persistent: IndexedDbLogStore;

  constructor(factory: IDBFactory | null = globalThis.indexedDB ?? null, now: () => number = Date.now) {
    this.persistent = new IndexedDbLogStore((entries) => entries.forEach((entry) => this.fallback.add(entry)), factory, now);
  }

  open(): Promise<void> {
    return this.persistent.open();
  }

  /** Takes the record without building its entry: the persistent store builds it when it stores it. */
  add(record: LogRecord): void {
    if (!this.persistent.add(record)) this.fallback.add(createLogEntry(record));
  }

  async getLogs(filter?: LogFilter): Promise<StoredLogEntry[]> {
    const stored = await this.persistent.get(filter);
    return stored.length > 0 ? stored : this.fallback.get(filter);
  }

  async clearLogs(): Promise<void> {
    if (!(await this.persistent.clear())) this.fallback.clear();
  }
}
