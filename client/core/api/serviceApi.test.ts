import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from './apiError';
import { createServiceApi, overrideTenantId, serviceApi } from './serviceApi';
import { forgetRecordedRequests, recordedRequests, signInAs } from '../../test/demoSession';
import { startScriptedServer } from '../../test/scriptedServer';
import { useAppStateStore } from '../session/appStateStore';
import { tokenStore } from '../identity/tokenStore';
import { router } from '../router';

describe('which requests carry the session', () => {
  it.each([
    ['/users/validate-vat-id', false],
    ['tenant/provider-login', false],
    ['v2/tenant/provider-login/extra', false],
    ['tenant/me', true],
    ['/tenant/me', true],
  ])('%s sent while signed in carries a token: %s', async (path, identified) => {
    await signInAs('tenant.admin');
    await forgetRecordedRequests();
    await serviceApi.get(path, { params: { vat_id: '12345679', country_code: 'SI', email: 'a@b.si' } }).catch(() => undefined);
    const [request] = await recordedRequests();
    expect(request.authorization).toBe(identified);
    expect(request['X-Application-Platform']).toBe(identified ? 'web' : null);
  });
});

describe('tenant override', () => {
  it.each([
    ['ADMIN', 'tenant-y', { tenant_id: 'tenant-x' }, 'tenant-x'],
    ['ADMIN', 'tenant-y', undefined, 'tenant-y'],
    ['ADMIN', undefined, { tenant_id: 'tenant-x' }, undefined],
    ['TENANT_ADMIN', 'tenant-y', { tenant_id: 'tenant-x' }, undefined],
  ])('%s with tenant %s selected and query %j overrides with %s', (role, selected, params, expected) => {
    expect(overrideTenantId(role, selected, params)).toBe(expected);
  });

  it("sends the operator's selected tenant to the service", async () => {
    await signInAs('operator');
    const appState = useAppStateStore();
    await appState.fetchTenant();
    await forgetRecordedRequests();
    await serviceApi.get('business-units');
    expect((await recordedRequests())[0]['X-Override-Tenant-Id']).toBe(appState.selectedTenant?.aggregate_id);
  });
});

describe('after a 401', () => {
  let close: (() => Promise<void>) | undefined;
  afterEach(async () => close?.());

  it('renews and repeats once, and answers with the repeat', async () => {
    await signInAs('bu.user');
    const server = await startScriptedServer([
      { status: 401, body: { message: 'expired' } },
      { status: 200, body: { answer: 'second' } },
    ]);
    close = server.close;
    await expect(createServiceApi(server.origin).get('tenant/me')).resolves.toEqual({ answer: 'second' });
    expect(server.received).toHaveLength(2);
    expect(server.received[1].authorization).toMatch(/^Bearer eyJ/);
    expect(server.received[1]['x-machine-id']).toBe(server.received[0]['x-machine-id']);
  });

  it('rejects with the second 401 without trying again', async () => {
    await signInAs('bu.user');
    const server = await startScriptedServer([{ status: 401, body: { message: 'expired' } }]);
    close = server.close;
    const failure = await createServiceApi(server.origin).get('tenant/me').catch((error: unknown) => error);
    expect(failure instanceof ApiError && failure.status).toBe(401);
    expect(server.received).toHaveLength(2);
  });

  it('sends nothing when nobody is signed in, and goes to the sign-in page', async () => {
    await signInAs('bu.user');
    tokenStore.clear();
    const server = await startScriptedServer([{ status: 200, body: {} }]);
    close = server.close;
    await expect(createServiceApi(server.origin).get('tenant/me')).rejects.toMatchObject({ name: 'UserUnAuthenticatedException' });
    expect(server.received).toHaveLength(0);
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/login'), { timeout: 10_000 });
  });
});

describe('how a failed call rejects', () => {
  let close: (() => Promise<void>) | undefined;
  afterEach(async () => close?.());

  it.each([
    { answer: { status: 409, body: { code: 'INVOICE_ALREADY_IN_REVIEW', details: { by: 'ana' } } }, status: 409, code: 'INVOICE_ALREADY_IN_REVIEW', details: { by: 'ana' } },
    { answer: { status: 500, body: 'plain text' }, status: 500, code: undefined, details: undefined },
    { answer: { status: 404, body: { message: 'No such invoice' } }, status: 404, code: undefined, details: undefined },
  ])('an answer $status gives an ApiError with code $code', async ({ answer, status, code, details }) => {
    await signInAs('bu.user');
    const server = await startScriptedServer([answer]);
    close = server.close;
    const failure = await createServiceApi(server.origin).post('received-invoices/7/confirm', { note: 'x' }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status, code, cancelled: false, request: { method: 'post', url: 'received-invoices/7/confirm' }, answer: { data: answer.body } });
    expect((failure as ApiError).body.details).toEqual(details);
  });

  it('tells a cancelled call and a call that got no answer apart', async () => {
    await signInAs('bu.user');
    const server = await startScriptedServer([{ status: 200, body: {} }]);
    const origin = server.origin;
    await server.close();
    const unanswered = await createServiceApi(origin).get('tenant/me').catch((error: unknown) => error);
    expect(unanswered).toMatchObject({ name: 'ApiError', status: undefined, answer: null, cancelled: false });

    const cancel = new AbortController();
    cancel.abort();
    const cancelled = await createServiceApi(origin).get('tenant/me', { signal: cancel.signal }).catch((error: unknown) => error);
    expect(cancelled).toMatchObject({ name: 'ApiError', status: undefined, cancelled: true });
  });
});
