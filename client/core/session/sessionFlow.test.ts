import { describe, expect, it, vi } from 'vitest';
import { authChannel } from '../identity/authEvents';
import { forgetRecordedRequests, recordedRequests, signInAs } from '../../test/demoSession';
import { initService } from './initService';
import { listenToAuthEvents, signingIn } from './sessionFlow';
import { useAppStateStore } from './appStateStore';

// Signing in leads to the dashboard, whose pages load on first use.
describe('start-up after a hosted sign-in', { timeout: 30_000 }, () => {
  // The hosted sign-in's code is exchanged while the client starts: its "signed in" announcement
  // arrives while the start-up's own run is loading the session.
  it('loads the session once although the sign-in is announced during the start-up run', async () => {
    await signInAs('tenant.admin');
    listenToAuthEvents();
    await forgetRecordedRequests();

    const startUp = initService();
    authChannel.announce('signedIn');
    await startUp;
    await vi.waitFor(() => expect(signingIn.value).toBe(false), { timeout: 15_000 });

    const paths = (await recordedRequests()).map((request) => `${request.method} ${request.path.replace(/\?.*/, '')}`);
    expect(paths.filter((path) => path.endsWith('/tenant/me'))).toHaveLength(1);
    expect(paths.filter((path) => path.endsWith('/business-units'))).toHaveLength(1);
    expect(useAppStateStore().selectedTenant?.name).toBeTruthy();
  });

  it('runs again when called after the previous run has ended', async () => {
    await signInAs('tenant.admin');
    await vi.waitFor(() => expect(signingIn.value).toBe(false), { timeout: 15_000 });
    await forgetRecordedRequests();
    await initService();
    await initService();
    const paths = (await recordedRequests()).map((request) => request.path);
    expect(paths.filter((path) => path.includes('tenant/me'))).toHaveLength(2);
  });
});
