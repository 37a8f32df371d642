import { afterEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory, createRouter, type Router } from 'vue-router';
import { baseRouteOf, useUrlResourceHandler, type DeepLinkRequest, type ResourceContext } from './useUrlResourceHandler';
import { forgetRecordedRequests, recordedRequests, signInAs } from '../../test/demoSession';
import { startScriptedServer } from '../../test/scriptedServer';
import { createServiceApi } from '../api/serviceApi';
import { initService } from '../session/initService';
import { useAppStateStore } from '../session/appStateStore';
import { useBusinessUnitStore } from '../organisation/businessUnitStore';
import { useTenantStore } from '../organisation/tenantStore';
import { getBusinessUnit, getMyTenant, getTenantById } from '../organisation/organisationService';
import type { BusinessUnit } from '../organisation/businessUnit';
import { useSnackbar } from '../snackbar/useSnackbar';

const notFound = 'modules.business_unit.does_not_exist';
const unknownId = '00000000-0000-4000-8000-000000000000';

describe('base route', () => {
  it.each([
    ['/settings/users/u-1', 'u-1', '/settings/users'],
    ['/tenants/t-1/edit', 't-1', '/tenants'],
    ['/u-1', 'u-1', '/'],
    ['/history/a%20b', 'a b', '/history'],
    ['/settings/users', undefined, '/settings/users'],
  ])('of %s with id %s is %s', (path, id, expected) => {
    expect(baseRouteOf(path, id)).toBe(expected);
  });
});

async function routerAt(path: string): Promise<Router> {
  const page = { render: () => null };
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/settings/business-units', component: page },
      { path: '/settings/business-units/:aggregate_id', component: page },
      { path: '/tenants/:aggregate_id?', component: page },
    ],
  });
  await router.push(path);
  return router;
}

/** Signed in and started like the client starts, on the address of a record. */
async function openAs(user: string, path: (units: BusinessUnit[]) => string) {
  await signInAs(user);
  await initService();
  const router = await routerAt(path(useBusinessUnitStore().businessUnits));
  return { router, handler: useUrlResourceHandler(router) };
}

function recording<R>(fetchAndContext: DeepLinkRequest<R>['fetchAndContext']) {
  const handled: [string, R, ResourceContext][] = [];
  const request: DeepLinkRequest<R> = {
    fetchAndContext,
    handleResource: (id, resource, context) => void handled.push([id, resource, context]),
    errorMessagePath: notFound,
  };
  return { request, handled };
}

const fetchUnit = async (id: string) => {
  const unit = await getBusinessUnit(id);
  return { resource: unit, context: { tenantId: unit.tenant_id, businessUnit: unit } };
};

// Every case signs in for real; on a busy machine that alone can take seconds.
describe('opening a record from its address', { timeout: 30_000 }, () => {
  it('selects the business unit of a record in another unit of the own tenant', async () => {
    const { router, handler } = await openAs('bu.admin', (units) => `/settings/business-units/${units[1].aggregate_id}`);
    const appState = useAppStateStore();
    const [first, second] = useBusinessUnitStore().businessUnits;
    const tenantBefore = appState.selectedTenant;
    expect(appState.selectedBusinessUnit?.aggregate_id).toBe(first.aggregate_id);

    const { request, handled } = recording(fetchUnit);
    await expect(handler.setupResourceContext(request)).resolves.toBe(true);
    expect(appState.selectedBusinessUnit).toBe(second);
    expect(appState.selectedTenant).toBe(tenantBefore);
    expect(handled).toHaveLength(1);
    expect(handled[0][0]).toBe(second.aggregate_id);
    expect(handled[0][1].name).toBe(second.name);
    expect(router.currentRoute.value.path).toBe(`/settings/business-units/${second.aggregate_id}`);
  });

  it("moves an operator into the record's tenant and loads that tenant's business units", async () => {
    await signInAs('operator');
    await initService();
    const appState = useAppStateStore();
    const other = useTenantStore().tenants.find((tenant) => tenant.aggregate_id !== appState.selectedTenant?.aggregate_id);
    if (!other) throw new Error('The demo organisation has a second tenant');
    const router = await routerAt(`/tenants/${other.aggregate_id}`);
    await forgetRecordedRequests();

    const { request, handled } = recording(async (id) => {
      const tenant = await getTenantById(id);
      return { resource: tenant, context: { tenantId: tenant.aggregate_id } };
    });
    await expect(useUrlResourceHandler(router).setupResourceContext(request)).resolves.toBe(true);
    expect(appState.selectedTenant).toBe(other);
    expect(useBusinessUnitStore().businessUnits.map((unit) => unit.tenant_id)).toEqual([other.aggregate_id]);
    const unitsRequest = (await recordedRequests()).find((recorded) => recorded.path.endsWith('/business-units'));
    expect(unitsRequest?.['X-Override-Tenant-Id']).toBe(other.aggregate_id);
    expect(handled.map(([id]) => id)).toEqual([other.aggregate_id]);
  });

  it("never switches the tenant of someone who is not an operator", async () => {
    const { handler } = await openAs('tenant.admin', () => '/tenants/some-tenant');
    const appState = useAppStateStore();
    const tenantBefore = appState.selectedTenant;
    const unitsBefore = useBusinessUnitStore().businessUnits;
    await forgetRecordedRequests();

    const { request } = recording(async () => ({ resource: await getMyTenant(), context: { tenantId: 'another-tenant' } }));
    await expect(handler.setupResourceContext(request)).resolves.toBe(true);
    expect(appState.selectedTenant).toBe(tenantBefore);
    expect(useBusinessUnitStore().businessUnits).toBe(unitsBefore);
    expect((await recordedRequests()).map((recorded) => recorded.path)).toEqual(['/api/tenant/me']);
  });

  it('does nothing without an id in the address, or when the fetch finds nothing', async () => {
    const withoutId = await openAs('bu.admin', () => '/tenants');
    const fetchAndContext = vi.fn(fetchUnit);
    await expect(withoutId.handler.setupResourceContext(recording(fetchAndContext).request)).resolves.toBe(false);
    expect(fetchAndContext).not.toHaveBeenCalled();

    const router = await routerAt('/tenants/t-1');
    const selected = useAppStateStore().selectedBusinessUnit;
    const { request, handled } = recording(async () => ({ resource: null, context: { tenantId: 'x', businessUnit: null } }));
    await expect(useUrlResourceHandler(router).setupResourceContext(request)).resolves.toBe(false);
    expect(handled).toEqual([]);
    expect(useAppStateStore().selectedBusinessUnit).toBe(selected);
    expect(router.currentRoute.value.path).toBe('/tenants/t-1');
  });
});

describe('a record that cannot be opened', { timeout: 30_000 }, () => {
  let close: (() => Promise<void>) | undefined;
  afterEach(async () => close?.());

  async function scriptedFetch(status: number) {
    const server = await startScriptedServer([{ status, body: { code: 'X', message: 'refused' } }]);
    close = server.close;
    const api = createServiceApi(server.origin);
    return (id: string) => api.get<BusinessUnit>(`business-units/${id}`).then((unit) => ({ resource: unit, context: {} }));
  }

  const handles = () => undefined;
  const breaks = () => {
    throw new Error('the page broke');
  };

  it.each([
    ['an unknown id (the local service answers 404)', async () => fetchUnit, handles, notFound],
    ['a malformed id (400)', () => scriptedFetch(400), handles, 'composables.useUrlResourceHandler.invalid_resource_id'],
    ['a failing service (500)', () => scriptedFetch(500), handles, 'general_messages.server_error'],
    ['a page that fails while handling the record', async () => fetchUnit, breaks, 'general_messages.server_error'],
  ])('%s shows its message and returns to the list', async (_case, makeFetch, handleResource, message) => {
    const { router, handler } = await openAs('bu.admin', (units) =>
      `/settings/business-units/${handleResource === breaks ? units[0].aggregate_id : unknownId}`,
    );
    const selected = useAppStateStore().selectedBusinessUnit;
    const { snackbars } = useSnackbar();
    // Earlier entries are swept away on their own timers, so new ones are told apart by time, not position.
    const since = Date.now();
    const request: DeepLinkRequest<unknown> = { fetchAndContext: await makeFetch(), handleResource, errorMessagePath: notFound };

    await expect(handler.setupResourceContext(request)).resolves.toBe(false);
    expect(snackbars.filter((entry) => entry.createdTimestamp >= since).map(({ message, color, timeout, translate }) => ({ message, color, timeout, translate }))).toEqual([
      { message, color: 'error', timeout: 3000, translate: true },
    ]);
    expect(router.currentRoute.value.path).toBe('/settings/business-units');
    expect(useAppStateStore().selectedBusinessUnit).toBe(selected);
  });
});
