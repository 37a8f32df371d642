import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildSettings } from '../config/settings';
import { createServiceApi } from '../api/serviceApi';
import { useAppStateStore } from '../session/appStateStore';
import { useUserStore } from '../session/userStore';
import { signInAs } from '../../test/demoSession';
import { createLogger } from './logger';
import { LogStore } from './logStore';
import { logStore, logger } from './index';
import { backOffMs, browserOf, createLogUploader, type LogUploadDependencies } from './logUpload';
import { logUploader } from './sessionLogUpload';

interface UploadedBatch {
  tenant_id: string;
  body: { messages: { level: string; message: string; extra: string }[]; session_metadata: Record<string, string> };
}

async function uploadedBatches(): Promise<UploadedBatch[]> {
  return ((await (await fetch(`${buildSettings.serviceApiOrigin}/__test__/logs`)).json()) as { results: UploadedBatch[] }).results;
}

async function settledStore(): Promise<void> {
  await logStore.persistent.settled();
}

afterEach(() => vi.useRealTimers());

describe('uploading the stored log records', () => {
  it('sends the selected records with the session, then empties the whole store', async () => {
    await signInAs('bu.user');
    const tenant = await useAppStateStore().fetchTenant();
    await logStore.clearLogs();
    logger.info('Opened the workspace');
    logger.error({ invoice_id: 'inv-7', password: 'p4ss-w0rd' }, 'Confirming failed');
    await settledStore();
    const before = (await uploadedBatches()).length;

    expect(await logUploader.uploadLogs({ level: 'ERROR' })).toEqual({ success: true, message: 'Filtered logs uploaded successfully', uploadedCount: 1 });

    const batches = await uploadedBatches();
    expect(batches).toHaveLength(before + 1);
    const { body } = batches[batches.length - 1];
    expect(body.messages.map((entry) => entry.message)).toEqual(['Confirming failed']);
    expect(body.session_metadata).toMatchObject({
      user_role: 'BU_USER',
      user_email: 'bu.user@demo.korvel.example',
      tenant_name: tenant.name,
      tenant_id: tenant.aggregate_id,
      platform: 'web',
      browser: browserOf(navigator.userAgent),
    });
    expect(body.session_metadata.machine_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(JSON.stringify(body)).not.toContain('p4ss-w0rd');
    // The informational record was not selected, and is gone all the same.
    expect(await logStore.getLogs()).toEqual([]);
  });

  it('sends nothing for an empty selection, and nothing for nobody signed in', async () => {
    await signInAs('bu.user');
    await useUserStore().currentSession();
    await logStore.clearLogs();
    const before = (await uploadedBatches()).length;
    expect(await logUploader.uploadLogs()).toEqual({ success: true, message: 'No logs to upload with current filters', uploadedCount: 0 });

    useAppStateStore().$reset();
    useUserStore().$reset();
    logger.warn('Left behind');
    await settledStore();
    expect(await logUploader.uploadLogs()).toEqual({ success: false, message: 'User not authenticated' });
    expect(await uploadedBatches()).toHaveLength(before);
    expect((await logStore.getLogs()).map((entry) => entry.message)).toContain('Left behind');
  });
});

describe('the automatic upload after an error', () => {
  it.each([
    ['error', true],
    ['fatal', true],
    ['warn', false],
  ] as const)('starts after a %s record: %s', (level, starts) => {
    const heard: string[] = [];
    const writer = createLogger(new LogStore(null), (message) => heard.push(message));
    writer[level]({ invoice_id: 'i' }, 'Something happened');
    expect(heard).toEqual(starts ? ['Something happened'] : []);
  });

  it('stops after three failures for ten minutes while offline, and loses no record', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const store = new LogStore(null);
    const writer = createLogger(store);
    writer.error('Export failed');
    // Nothing listens here: the back-off is the point, and a closed port is what offline looks like.
    const offline = createServiceApi('http://127.0.0.1:9/api');
    let attempts = 0;
    const reported: string[] = [];
    const dependencies: LogUploadDependencies = {
      userEmail: () => 'bu.user@demo.korvel.example',
      sessionMetadata: () => Promise.resolve({} as never),
      getLogs: (filter) => store.getLogs(filter),
      clearLogs: () => store.clearLogs(),
      send: (body) => {
        attempts += 1;
        return offline.post('logs', body);
      },
      reportMessage: (message) => reported.push(message),
      reportFailure: () => reported.push('failure'),
      now: Date.now,
    };
    const uploader = createLogUploader(dependencies);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);

    for (let i = 0; i < 4; i++) await uploader.uploadAfterError('Export failed');
    expect(attempts).toBe(3);
    vi.advanceTimersByTime(backOffMs - 1000);
    await uploader.uploadAfterError('Export failed');
    expect(attempts).toBe(3);
    vi.advanceTimersByTime(1000);
    await uploader.uploadAfterError('Export failed');
    expect(attempts).toBe(4);

    expect(reported).toEqual(['failure', 'failure', 'failure', 'failure']);
    expect((await store.getLogs()).map((entry) => entry.message)).toEqual(['Export failed']);
  });

  it('reports the record to crash reporting once the upload succeeded, and starts counting afresh', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const store = new LogStore(null);
    createLogger(store).fatal('Start-up failed');
    let online = false;
    const reported: string[] = [];
    const uploader = createLogUploader({
      userEmail: () => 'a@b.si',
      sessionMetadata: () => Promise.resolve({} as never),
      getLogs: (filter) => store.getLogs(filter),
      clearLogs: () => store.clearLogs(),
      send: () => (online ? Promise.resolve() : Promise.reject(new Error('Network Error'))),
      reportMessage: (message) => reported.push(message),
      reportFailure: () => reported.push('failure'),
      now: Date.now,
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);

    await uploader.uploadAfterError('Start-up failed');
    await uploader.uploadAfterError('Start-up failed');
    online = true;
    await uploader.uploadAfterError('Start-up failed');
    expect(reported).toEqual(['failure', 'failure', 'Console Error: Start-up failed, for more details check Cloud Watch']);
    expect(await store.getLogs()).toEqual([]);
  });
});
