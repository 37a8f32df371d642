import { selectEntries, type LogFilter, type StoredLogEntry } from './logEntry';

export const databaseName = 'app-logs';
const databaseVersion = 1;
const storeName = 'logs';
export const maxStoredEntries = 10000;
export const maxEntryAgeMs = 24 * 60 * 60 * 1000;
/** Entries per transaction: small enough that storing a burst never holds the page for long. */
const batchSize = 200;

/**
 * The persistent log store. Writes are queued and stored a moment later in small batches, one
 * transaction each, so a burst of log calls neither costs a transaction per call nor blocks the
 * page while thousands of entries are stored at once.
 * Its own failures go to the console only: logging them would feed the store that just failed.
 */
export class IndexedDbLogStore {
  private db: IDBDatabase | null = null;
  private opening = false;
  private queue: StoredLogEntry[] = [];
  private flushScheduled = false;
  private pending: Promise<void> = Promise.resolve();
  private lastCleanup = Number.NEGATIVE_INFINITY;

  constructor(
    private readonly onRejected: (entries: StoredLogEntry[]) => void,
    private readonly factory: IDBFactory | null = globalThis.indexedDB ?? null,
    private readonly now: () => number = Date.now,
  ) {}

  get isOpen(): boolean {
    return this.db !== null;
  }

  async open(): Promise<void> {
    if (!this.factory) {
      console.warn('IndexedDB not available');
      return;
    }
    this.opening = true;
    try {
      this.db = await openDatabase(this.factory);
    } catch (error) {
      console.error('Failed to initialize IndexedDB:', error);
      this.onRejected(this.queue.splice(0));
    } finally {
      this.opening = false;
    }
    if (this.db && this.queue.length > 0) this.scheduleFlush();
  }

  /**
   * Queues the entry; answers false when the store is closed and the caller must keep it elsewhere.
   * Entries written while the database opens wait for it, so start-up records reach the upload too.
   */
  add(entry: StoredLogEntry): boolean {
    if (!this.db && !this.opening) return false;
    this.queue.push(entry);
    if (this.db) this.scheduleFlush();
    return true;
  }

  private scheduleFlush(): void {
    if (!this.flushScheduled) {
      this.flushScheduled = true;
      setTimeout(() => this.flush(), 0);
    }
  }

  /** Resolves once every queued entry has been stored and maintained; for tests and benchmarks. */
  async settled(): Promise<void> {
    do {
      await this.pending;
      await new Promise((resolve) => setTimeout(resolve, 0));
    } while (this.db && (this.flushScheduled || this.queue.length > 0));
    await this.pending;
  }

  async get(filter?: LogFilter): Promise<StoredLogEntry[]> {
    if (!this.db) return [];
    try {
      const all = await request<StoredLogEntry[]>(this.db.transaction(storeName).objectStore(storeName).getAll());
      return selectEntries(all, filter);
    } catch (error) {
      console.warn('Failed to get logs from IndexedDB:', error);
      return [];
    }
  }

  /** Answers false when the store could not be emptied. */
  async clear(): Promise<boolean> {
    if (!this.db) return false;
    try {
      const tx = this.db.transaction(storeName, 'readwrite');
      tx.objectStore(storeName).clear();
      await completion(tx);
      return true;
    } catch (error) {
      console.error('Failed to clear IndexedDB logs:', error);
      return false;
    }
  }

  private flush(): void {
    this.flushScheduled = false;
    const batch = this.queue.splice(0, batchSize);
    this.pending = this.pending.then(() => this.store(batch));
    if (this.queue.length > 0) this.pending.then(() => this.scheduleFlush());
  }

  private async store(batch: StoredLogEntry[]): Promise<void> {
    const db = this.db;
    if (!db || batch.length === 0) return;
    try {
      const tx = db.transaction(storeName, 'readwrite');
      const logs = tx.objectStore(storeName);
      for (const entry of batch) logs.add(entry);
      await completion(tx);
    } catch (error) {
      console.warn('Failed to add log to IndexedDB:', error);
      this.onRejected(batch);
      return;
    }
    if (this.now() - this.lastCleanup > maxEntryAgeMs) await this.removeOldEntries(db);
    await this.enforceLimit(db);
  }

  private async removeOldEntries(db: IDBDatabase): Promise<void> {
    try {
      const cutoff = new Date(this.now() - maxEntryAgeMs).toISOString();
      const tx = db.transaction(storeName, 'readwrite');
      await deleteByCursor(tx.objectStore(storeName).index('by-timestamp').openCursor(IDBKeyRange.upperBound(cutoff)), Infinity);
      await completion(tx);
      this.lastCleanup = this.now();
    } catch (error) {
      console.warn('Failed to cleanup old logs:', error);
    }
  }

  private async enforceLimit(db: IDBDatabase): Promise<void> {
    try {
      const tx = db.transaction(storeName, 'readwrite');
      const logs = tx.objectStore(storeName);
      const excess = (await request(logs.count())) - maxStoredEntries;
      if (excess > 0) await deleteByCursor(logs.index('by-timestamp').openCursor(), excess);
      await completion(tx);
    } catch (error) {
      console.warn('Failed to enforce log limit:', error);
    }
  }
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  const opening = factory.open(databaseName, databaseVersion);
  opening.onupgradeneeded = () => {
    const logs = opening.result.createObjectStore(storeName, { keyPath: 'id' });
    logs.createIndex('by-timestamp', 'timestamp');
    logs.createIndex('by-level', 'level');
  };
  return request(opening);
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function completion(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error('transaction aborted'));
  });
}

/** Deletes up to `count` records the cursor walks over, in its order. */
function deleteByCursor(cursorRequest: IDBRequest<IDBCursorWithValue | null>, count: number): Promise<void> {
  let deleted = 0;
  return new Promise((resolve, reject) => {
    cursorRequest.onerror = () => reject(cursorRequest.error);
    cursorRequest.onsuccess = () => {
      const cursor = cursorRequest.result;
      if (!cursor || deleted >= count) return resolve();
      cursor.delete();
      deleted += 1;
      cursor.continue();
    };
  });
}
