import { connectSession, overrideTenantId } from '../api/serviceApi';
import { navigateTo } from '../router';
import { useAppStateStore } from './appStateStore';
import { useUserStore } from './userStore';

/** Gives the service API the signed-in user, the operator's selected tenant and the way back to sign-in. */
export function connectSessionToServiceApi(): void {
  connectSession({
    session: () => useUserStore().currentSession(),
    tenantOverride: (params) => overrideTenantId(useUserStore().userRole, useAppStateStore().selectedTenant?.aggregate_id, params),
    signedOut: () => navigateTo('/login'),
  });
}
