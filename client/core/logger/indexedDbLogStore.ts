import { createLogEntry, selectEntries, type LogFilter, type LogRecord, type StoredLogEntry } from './logEntry';

export const databaseName = 'app-logs';
const databaseVersion = 1;
const storeName = 'logs';
export const maxStoredEntries = 10000;
export const maxEntryAgeMs = 24 * 60 * 60 * 1000;
/**
 * How long one batch may hold the page. Chromium clones each added entry on the main thread
 * (tens of microseconds apiece), so a fixed number per batch blocks for longer on a slower
 * machine; a time budget well inside a frame keeps a burst from ever being felt.
 */
const sliceBudgetMs = 2;

/**
 * The persistent log store. Writes are queued as records and stored a moment later, in the
 * page's idle time, in batches that each fit a slice of a frame, one transaction each: a burst of
 * log calls neither costs a transaction per call nor blocks the page while thousands of entries
 * are built and stored.
 * Its own failures go to the console only: logging them would feed the store that just failed.
 */
export class IndexedDbLogStore {
  private db: IDBDatabase | null = null;
  private opening = false;
  private queue: LogRecord[] = [];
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
      this.onRejected(this.queue.splice(0).map(createLogEntry));
    } finally {
      this.opening = false;
    }
    if (this.db && this.queue.length > 0) this.scheduleFlush();
  }

  /**
   * Queues the entry; answers false when the store is closed and the caller must keep it elsewhere.
   * Entries written while the database opens wait for it, so start-up records reach the upload too.
   */
  add(record: LogRecord): boolean {
    if (!this.db && !this.opening) return false;
    this.queue.push(record);
    if (this.db) this.scheduleFlush();
    return true;
  }

  private scheduleFlush(): void {
    if (!this.flushScheduled) {
      this.flushScheduled = true;
      whenIdle(() => this.flush());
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
    this.pending = this.pending.then(() => this.storeSlice());
    this.pending.then(() => {
      if (this.queue.length > 0) this.scheduleFlush();
    });
  }

  /** Builds and adds queued entries until the slice's budget is spent, in one transaction. */
  private async storeSlice(): Promise<void> {
    const db = this.db;
    if (!db || this.queue.length === 0) return;
    const batch: StoredLogEntry[] = [];
    try {
      const tx = db.transaction(storeName, 'readwrite');
      const logs = tx.objectStore(storeName);
      const until = performance.now() + sliceBudgetMs;
      try {
        do {
          const entry = createLogEntry(this.queue[batch.length]);
          batch.push(entry);
          logs.add(entry);
        } while (batch.length < this.queue.length && performance.now() < until);
      } finally {
        this.queue.splice(0, batch.length);
      }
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

/** Runs the work when the page has nothing else to do, or after a moment where idle time is unknown. */
function whenIdle(work: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(work, { timeout: 200 });
  else setTimeout(work, 0);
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
