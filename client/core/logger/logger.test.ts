import { afterEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { createLogger } from './logger';
import { LogStore } from './logStore';
import { levelNameOf, storedLevelOf } from './levels';
import { maxStoredEntries, maxEntryAgeMs } from './indexedDbLogStore';
import { fallbackCapacity } from './fallbackLogStore';
import { createLogEntry, type LogRecord } from './logEntry';

async function openStore(factory: IDBFactory | null = new IDBFactory(), now?: () => number) {
  const store = new LogStore(factory, now);
  await store.open();
  return store;
}

afterEach(() => vi.restoreAllMocks());

describe('levels', () => {
  it.each([
    [5, 'trace', 'DEBUG'],
    [10, 'trace', 'DEBUG'],
    [20, 'debug', 'DEBUG'],
    [29, 'debug', 'DEBUG'],
    [30, 'info', 'INFO'],
    [40, 'warn', 'WARN'],
    [50, 'error', 'ERROR'],
    [60, 'fatal', 'ERROR'],
    [75, 'fatal', 'ERROR'],
  ])('level number %i is %s, stored as %s', (level, name, stored) => {
    expect(levelNameOf(level)).toBe(name);
    expect(storedLevelOf(level)).toBe(stored);
  });
});

describe('writing records', () => {
  it('keeps records below the threshold out of the store until the threshold is lowered', async () => {
    const store = await openStore();
    const logger = createLogger(store);
    logger.debug('hidden');
    await store.persistent.settled();
    expect(await logger.getLogs()).toEqual([]);

    logger.setLogLevel('debug');
    logger.debug({ invoice_id: 'inv-1' }, 'visible');
    await store.persistent.settled();
    const [entry] = await logger.getLogs();
    expect(entry).toMatchObject({ level: 'DEBUG', message: 'visible' });
    expect(JSON.parse(entry.extra)).toMatchObject({ level: 20, msg: 'visible', invoice_id: 'inv-1', app: 'korvel-ui', platform: 'web' });
  });

  it('stores fatal as ERROR and carries child and name fields', async () => {
    const store = await openStore();
    const logger = createLogger(store);
    logger.getChildLogger('upload').child({ file: 'a.pdf' }).fatal('broken');
    await store.persistent.settled();
    const [entry] = await logger.getLogs();
    expect(entry.level).toBe('ERROR');
    expect(JSON.parse(entry.extra)).toMatchObject({ name: 'upload', file: 'a.pdf', level: 60 });
  });

  it('masks secrets at every depth, cuts address queries and keeps the message of errors', async () => {
    const store = await openStore();
    const logger = createLogger(store);
    logger.child({ Session: 'sess-1' }).error(
      {
        idToken: 'eyJhbGciOi.secret.sig',
        error: new Error('boom'),
        request: { body: { Password: 'p4ss', ConfirmationCode: '918273' } },
        url: 'korvel://app/login?code=645321',
      },
      'Redirected to http://127.0.0.1:8750/cb?code=645321',
    );
    await store.persistent.settled();
    const [entry] = await logger.getLogs();
    for (const secret of ['eyJhbGciOi', 'sess-1', 'p4ss', '918273', '645321']) {
      expect(entry.extra).not.toContain(secret);
      expect(entry.message).not.toContain(secret);
    }
    expect(JSON.parse(entry.extra)).toMatchObject({
      error: { type: 'Error', message: 'boom' },
      url: 'korvel://app/login',
      msg: 'Redirected to http://127.0.0.1:8750/cb',
    });
  });

  it('prints only when console output is on, on the console channel of the level', async () => {
    const logger = createLogger(await openStore());
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    logger.error('quiet');
    expect(error).not.toHaveBeenCalled();

    logger.setConsoleLogging(true);
    logger.error({ invoice_id: 7 }, 'loud');
    logger.info('plain');
    expect(error.mock.calls[0][0]).toMatch(/^\[\d{4}-\d\d-\d\dT[\d:.]+Z\] ERROR: loud \{.*"invoice_id":7/);
    expect(info.mock.calls[0][0]).toMatch(/INFO: plain \{"platform":"web","app":"korvel-ui"\}$/);
  });

  it('stores an unserialisable record with its type tag', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const entry = createLogEntry({ level: 30, time: 0, platform: 'web', app: 'korvel-ui', cyclic });
    expect(entry.extra).toBe('[Object: Object]');
    expect(entry.id).toMatch(/^\d+_[0-9a-z]{1,7}$/);
  });
});

describe('reading and clearing', () => {
  it('answers only the filtered level, newest first, at most the limit', async () => {
    const store = await openStore(new IDBFactory(), () => Date.UTC(2026, 0, 1, 0, 1));
    const logger = createLogger(store);
    for (let i = 0; i < 8; i++) {
      vi.setSystemTime(new Date(Date.UTC(2026, 0, 1, 0, 0, i)));
      logger.warn(`w${i}`);
      logger.info(`i${i}`);
    }
    vi.useRealTimers();
    await store.persistent.settled();
    const warnings = await logger.getLogs({ level: 'WARN', limit: 5 });
    expect(warnings.map((e) => e.message)).toEqual(['w7', 'w6', 'w5', 'w4', 'w3']);

    await logger.clearLogs();
    expect(await logger.getLogs()).toEqual([]);
  });
});

describe('store limits', () => {
  const entryAt = (time: number, n: number): LogRecord => ({ level: 30, time, msg: `m${n}`, platform: 'web', app: 'korvel-ui' });

  it('drops the oldest entries beyond the limit', async () => {
    const start = Date.UTC(2026, 0, 1);
    const store = await openStore(new IDBFactory(), () => start + maxStoredEntries + 10);
    for (let n = 0; n <= maxStoredEntries; n++) store.add(entryAt(start + n, n));
    await store.persistent.settled();
    const all = await store.getLogs({ limit: maxStoredEntries + 1 });
    expect(all).toHaveLength(maxStoredEntries);
    expect(all.at(-1)?.message).toBe('m1');
  });

  it('removes entries 24 hours old or older on the first write, then not again within the day', async () => {
    let now = Date.UTC(2026, 0, 2);
    const store = await openStore(new IDBFactory(), () => now);
    store.add(entryAt(now - maxEntryAgeMs, 1));
    store.add(entryAt(now - maxEntryAgeMs + 1, 2));
    await store.persistent.settled();
    expect((await store.getLogs()).map((e) => e.message)).toEqual(['m2']);

    now += 60_000;
    store.add(entryAt(now - maxEntryAgeMs - 5, 3));
    await store.persistent.settled();
    expect(await store.getLogs()).toHaveLength(2);
  });
});

describe('without an indexed database', () => {
  it('keeps the newest 800 entries in memory and reads them back', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = await openStore(null);
    expect(warn).toHaveBeenCalledWith('IndexedDB not available');
    const logger = createLogger(store);
    for (let n = 0; n < fallbackCapacity + 5; n++) logger.info(`m${n}`);
    const entries = await logger.getLogs({ limit: 1000 });
    expect(entries).toHaveLength(fallbackCapacity);
    expect(entries.map((e) => e.message)).not.toContain('m4');
    expect(entries.map((e) => e.message)).toContain('m5');
    await logger.clearLogs();
    expect(await logger.getLogs()).toEqual([]);
  });

  it('stores entries written while the database opens once it is open', async () => {
    const store = new LogStore(new IDBFactory());
    const logger = createLogger(store);
    const opening = store.open();
    logger.info('early');
    await opening;
    await store.persistent.settled();
    expect(store.fallback.size).toBe(0);
    expect((await logger.getLogs()).map((e) => e.message)).toEqual(['early']);
  });

  it('keeps entries in memory when the database cannot be opened', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const broken = { open: () => { throw new Error('blocked'); } } as unknown as IDBFactory;
    const store = new LogStore(broken);
    const logger = createLogger(store);
    const opening = store.open();
    logger.info('during');
    await opening;
    logger.info('after');
    expect(error).toHaveBeenCalledWith('Failed to initialize IndexedDB:', expect.any(Error));
    expect((await logger.getLogs()).map((e) => e.message).sort()).toEqual(['after', 'during']);
  });
});
