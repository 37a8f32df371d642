import { platformWordOrWeb } from '../platform/environment';
import { isLevelName, levelNameOf, levelNumbers, type LevelName } from './levels';
import type { LogFilter, LogRecord, StoredLogEntry } from './logEntry';
import { LogStore } from './logStore';
import { maskSecrets, withoutAddressQueries } from '../privacy/secretFields';

export type LogFields = Record<string, unknown>;

type LogMethod = {
  (message: string): void;
  (fields: LogFields, message?: string): void;
};

export interface Logger {
  trace: LogMethod;
  debug: LogMethod;
  info: LogMethod;
  warn: LogMethod;
  error: LogMethod;
  fatal: LogMethod;
  child(fields: LogFields): Logger;
  getLogger(name: string): Logger;
  getChildLogger(name: string): Logger;
  getLogs(filter?: LogFilter): Promise<StoredLogEntry[]>;
  clearLogs(): Promise<void>;
  setLogLevel(level: LevelName): void;
  getLogLevel(): LevelName;
  setConsoleLogging(enabled: boolean): void;
  getConsoleLogging(): boolean;
}

interface LoggerSettings {
  threshold: LevelName;
  console: boolean;
}

/**
 * `afterError` hears of every stored record of level error or above once the store has it; the
 * write does not wait for what it starts.
 */
export function createLogger(store: LogStore, afterError: (message: string) => void = () => undefined): Logger {
  const settings: LoggerSettings = { threshold: 'info', console: false };

  const write = (level: LevelName, bound: LogFields, args: [LogFields | string, string?]) => {
    if (levelNumbers[level] < levelNumbers[settings.threshold]) return;
    const [first, second] = args;
    const fields = typeof first === 'string' ? {} : first;
    const msg = typeof first === 'string' ? first : second;
    const record: LogRecord = {
      level: levelNumbers[level],
      time: Date.now(),
      ...(msg === undefined ? {} : { msg: withoutAddressQueries(msg) }),
      platform: platformWordOrWeb(),
      app: 'korvel-ui',
      ...maskSecrets({ ...bound, ...fields }),
    };
    store.add(record);
    if (settings.console) printRecord(record);
    if (record.level >= levelNumbers.error) afterError(record.msg ?? '');
  };

  const build = (bound: LogFields): Logger => {
    const method =
      (level: LevelName): LogMethod =>
      (...args: [LogFields | string, string?]) =>
        write(level, bound, args);
    const logger: Logger = {
      trace: method('trace'),
      debug: method('debug'),
      info: method('info'),
      warn: method('warn'),
      error: method('error'),
      fatal: method('fatal'),
      child: (fields) => build({ ...bound, ...fields }),
      getLogger: () => root,
      getChildLogger: (name) => build({ ...bound, name }),
      getLogs: (filter) => store.getLogs(filter),
      clearLogs: () => store.clearLogs(),
      setLogLevel: (level) => {
        if (isLevelName(level)) settings.threshold = level;
      },
      getLogLevel: () => settings.threshold,
      setConsoleLogging: (enabled) => {
        settings.console = Boolean(enabled);
      },
      getConsoleLogging: () => settings.console,
    };
    return logger;
  };

  const root = build({});
  return root;
}

function printRecord(record: LogRecord): void {
  const { level, time, msg, ...rest } = record;
  const name = levelNameOf(level);
  const extra = Object.keys(rest).length > 0 ? ` ${safeJson(rest)}` : '';
  const line = `[${new Date(time).toISOString()}] ${name.toUpperCase()}: ${msg ?? ''}${extra}`;
  const print =
    name === 'error' || name === 'fatal' ? console.error : name === 'warn' ? console.warn : name === 'info' ? console.info : console.debug;
  print(line);
}

function safeJson(value: unknown): string {
  try {
    return JSON.stringify(value);
  } catch {
    return '[unserialisable]';
  }
}
