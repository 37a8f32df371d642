import { storedLevelOf, type StoredLevel } from './levels';

/** What one call of the logger produces. */
export interface LogRecord {
  level: number;
  time: number;
  msg?: string;
  platform: string;
  app: string;
  [field: string]: unknown;
}

/** What the log store keeps, and what the log upload sends. */
export interface StoredLogEntry {
  id: string;
  timestamp: string;
  level: StoredLevel;
  message: string;
  extra: string;
}

export interface LogFilter {
  level?: StoredLevel;
  limit?: number;
}

export const defaultLogLimit = 100;

/**
 * The entry of a record, stamped with the moment the logger handed it to the store (its `time`):
 * the store builds entries in its own time, after the write has returned, and the order of the
 * records must not depend on when that was.
 */
export function createLogEntry(record: LogRecord): StoredLogEntry {
  return {
    id: `${record.time}_${Math.random().toString(36).substring(2, 9)}`,
    timestamp: new Date(record.time).toISOString(),
    level: storedLevelOf(record.level),
    message: record.msg ?? '',
    extra: serialiseRecord(record),
  };
}

function serialiseRecord(record: LogRecord): string {
  try {
    return JSON.stringify(record, null, 2);
  } catch {
    return `[Object: ${Object.prototype.toString.call(record).slice(8, -1)}]`;
  }
}

/** Newest first, only the filter's level, at most the filter's limit. */
export function selectEntries(entries: readonly StoredLogEntry[], filter: LogFilter = {}): StoredLogEntry[] {
  const limit = filter.limit ?? defaultLogLimit;
  return entries
    .filter((entry) => !filter.level || entry.level === filter.level)
    .sort((a, b) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0))
    .slice(0, limit);
}
