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

export function createLogEntry(record: LogRecord, now = new Date()): StoredLogEntry {
  return {
    id: `${now.getTime()}_${Math.random().toString(36).substring(2, 9)}`,
    timestamp: now.toISOString(),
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
