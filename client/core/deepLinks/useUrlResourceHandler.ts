import { useRouter, type Router } from 'vue-router';
import { ApiError } from '../api/apiError';
import type { BusinessUnit } from '../organisation/businessUnit';
import { useBusinessUnitStore } from '../organisation/businessUnitStore';
import { useTenantStore } from '../organisation/tenantStore';
import { useAppStateStore } from '../session/appStateStore';
import { useUserStore } from '../session/userStore';
import { showSnackbarMessage } from '../snackbar/useSnackbar';
import { logger } from '../logger';

/** Where a record lives: the client moves there before the page shows the record. */
export interface ResourceContext {
  tenantId?: string | null;
  businessUnit?: BusinessUnit | null;
}

export interface FetchedResource<R> {
  resource: R | null | undefined;
  context: ResourceContext;
}

export interface DeepLinkRequest<R> {
  fetchAndContext: (id: string) => Promise<FetchedResource<R>>;
  handleResource: (id: string, resource: R, context: ResourceContext) => void | Promise<void>;
  /** Catalogue key of the page's own message for an id without a record. */
  errorMessagePath: string;
}

function decodedSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** `path` cut before the segment that is the record's id; "/" when nothing is left. */
export function baseRouteOf(path: string, id: string | undefined): string {
  const segments = path.split('/');
  const at = id === undefined ? -1 : segments.findIndex((segment) => decodedSegment(segment) === id);
  if (at < 0) return path;
  return segments.slice(0, at).join('/') || '/';
}

function failureMessage(error: unknown, notFoundMessage: string): string {
  const status = error instanceof ApiError ? error.status : undefined;
  if (status === 400) return 'composables.useUrlResourceHandler.invalid_resource_id';
  if (status === 404) return notFoundMessage;
  return 'general_messages.server_error';
}

/** Opens the record named by the address's `aggregate_id`, in the tenant and business unit it belongs to. */
export function useUrlResourceHandler(router: Router = useRouter()) {
  const appState = useAppStateStore();
  const userStore = useUserStore();
  const tenantStore = useTenantStore();
  const businessUnitStore = useBusinessUnitStore();

  function routeId(): string | undefined {
    const param = router.currentRoute.value.params.aggregate_id;
    const id = Array.isArray(param) ? param[0] : param;
    return id || undefined;
  }

  function getBaseRoute(): string {
    return baseRouteOf(router.currentRoute.value.path, routeId());
  }

  async function moveToTenant(tenantId: string): Promise<void> {
    appState.selectedTenant = tenantStore.tenants.find((tenant) => tenant.aggregate_id === tenantId) ?? null;
    await businessUnitStore.fetchBusinessUnits(tenantId);
  }

  function selectBusinessUnit(unit: BusinessUnit): void {
    // The store's entry, not the fetched copy, so that lists and selectors keep one record per unit.
    appState.selectedBusinessUnit =
      businessUnitStore.businessUnits.find((candidate) => candidate.aggregate_id === unit.aggregate_id) ?? unit;
  }

  async function setupResourceContext<R>(request: DeepLinkRequest<R>): Promise<boolean> {
    const id = routeId();
    if (!id) return false;
    const baseRoute = getBaseRoute();
    try {
      const { resource, context } = await request.fetchAndContext(id);
      if (resource === null || resource === undefined) return false;
      const { tenantId, businessUnit } = context;
      if (tenantId && userStore.isAdmin && appState.selectedTenant?.aggregate_id !== tenantId) await moveToTenant(tenantId);
      if (businessUnit && appState.selectedBusinessUnit?.aggregate_id !== businessUnit.aggregate_id) selectBusinessUnit(businessUnit);
      await request.handleResource(id, resource, context);
      return true;
    } catch (error) {
      logger.warn({ error, aggregate_id: id }, 'Opening a record from its address failed');
      showSnackbarMessage(failureMessage(error, request.errorMessagePath), 'error', 3000, true);
      await router.push(baseRoute).catch(() => undefined);
      return false;
    }
  }

  return { setupResourceContext, getBaseRoute };
}
