import { FallbackLogStore } from './fallbackLogStore';
import { IndexedDbLogStore } from './indexedDbLogStore';
import type { LogFilter, StoredLogEntry } from './logEntry';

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

  add(entry: StoredLogEntry): void {
    if (!this.persistent.add(entry)) this.fallback.add(entry);
  }

  async getLogs(filter?: LogFilter): Promise<StoredLogEntry[]> {
    const stored = await this.persistent.get(filter);
    return stored.length > 0 ? stored : this.fallback.get(filter);
  }

  async clearLogs(): Promise<void> {
    if (!(await this.persistent.clear())) this.fallback.clear();
  }
}
