import { selectEntries, type LogFilter, type StoredLogEntry } from './logEntry';

export const fallbackCapacity = 800;

/** Keeps the newest entries in memory when the indexed database cannot. */
export class FallbackLogStore {
  private entries: StoredLogEntry[] = [];

  add(entry: StoredLogEntry): void {
    this.entries.push(entry);
    if (this.entries.length > fallbackCapacity) this.entries.splice(0, this.entries.length - fallbackCapacity);
  }

  get(filter?: LogFilter): StoredLogEntry[] {
    return selectEntries(this.entries, filter);
  }

  clear(): void {
    this.entries = [];
  }

  get size(): number {
    return this.entries.length;
  }
}
