import * as Sentry from '@sentry/vue';
import { logger } from '../logger';
import { isNoSignedInUser } from '../identity/identityError';
import { useUserStore } from './userStore';
import { useAppStateStore } from './appStateStore';
import { useTenantStore } from '../organisation/tenantStore';
import { useBusinessUnitStore } from '../organisation/businessUnitStore';
import { permissionLayer } from '../permissions/permissionLayer';
import { localeStorageKey } from '../i18n/languages';
import { setLocale } from '../i18n/setLocale';
import { machineIdentity } from '../../desktop/machineIdentity';
import { getSystemInfo } from '../../desktop/systemInfo';

async function identifyForCrashReports(user: { name: string; email: string }, tenant: { name: string; aggregate_id: string }) {
  const base = { id: user.name, email: user.email, tenant: tenant.name, tenant_id: tenant.aggregate_id };
  try {
    const [machineId, system] = await Promise.all([machineIdentity.getMachineId(), getSystemInfo()]);
    Sentry.setUser({ ...base, machine_id: machineId });
    Sentry.setContext('system', { platform: system.platform, version: system.version });
  } catch (error) {
    console.warn('Crash reports will not carry the machine id:', error);
    Sentry.setUser(base);
  }
}

function storedLocale(): string | null {
  try {
    return localStorage.getItem(localeStorageKey);
  } catch {
    return null;
  }
}

/**
 * The start-up run of the session: restores whoever was signed in and loads their organisation
 * before the first navigation. It never fails; the navigation guard decides where a user lands.
 */
export async function initService(): Promise<void> {
  try {
    await machineIdentity.initialize();
    const userStore = useUserStore();
    await userStore.currentSession();
    const appState = useAppStateStore();
    const tenant = await appState.fetchTenant();
    if (!appState.isTenantActive) return;

    permissionLayer.setUserRole(userStore.userRole);
    permissionLayer.setDeveloperMode(tenant.developer_mode);
    await identifyForCrashReports(userStore.user, tenant);
    if (tenant.language && tenant.language !== storedLocale()) setLocale(tenant.language);

    const businessUnitStore = useBusinessUnitStore();
    await Promise.all([businessUnitStore.fetchBusinessUnits(), userStore.isAdmin ? useTenantStore().fetchTenants() : null]);
    appState.selectedBusinessUnit = businessUnitStore.activeBusinessUnits[0] ?? null;
  } catch (error) {
    if (!isNoSignedInUser(error)) logger.error({ error }, 'Init error');
  }
}
