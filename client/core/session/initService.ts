import { withCrashReporter } from '../crashReports/crashReporter';
import { logger } from '../logger';
import { isNoSignedInUser } from '../identity/identityError';
import { useUserStore } from './userStore';
import { useAppStateStore } from './appStateStore';
import { useTenantStore } from '../organisation/tenantStore';
import { useBusinessUnitStore } from '../organisation/businessUnitStore';
import { permissionLayer } from '../permissions/permissionLayer';
import { localeStorageKey } from '../i18n/languages';
import { setLocale } from '../i18n/setLocale';
import { environment } from '../platform/environment';
import { startSessionWork } from './sessionWork';

async function identifyForCrashReports(user: { name: string; email: string }, tenant: { name: string; aggregate_id: string }) {
  const base = { id: user.name, email: user.email, tenant: tenant.name, tenant_id: tenant.aggregate_id };
  try {
    const platform = environment();
    const [machineId, version] = await Promise.all([platform.machineId(), platform.appVersion()]);
    withCrashReporter((sentry) => {
      sentry.setUser({ ...base, machine_id: machineId });
      sentry.setContext('system', { platform: platform.platformWord, version });
    });
  } catch (error) {
    console.warn('Crash reports will not carry the machine id:', error);
    withCrashReporter((sentry) => sentry.setUser(base));
  }
}

function storedLocale(): string | null {
  try {
    return localStorage.getItem(localeStorageKey);
  } catch {
    return null;
  }
}

let running: Promise<void> | null = null;

/**
 * The start-up run of the session: restores whoever was signed in and loads their organisation
 * before the first navigation. It never fails; the navigation guard decides where a user lands.
 * A call while a run is under way joins that run: a hosted sign-in finishing during the
 * client's start announces itself while the start-up's own run is loading the same session.
 */
export function initService(): Promise<void> {
  running ??= loadSession().finally(() => {
    running = null;
  });
  return running;
}

async function loadSession(): Promise<void> {
  try {
    await environment().machineId();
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
    startSessionWork();
  } catch (error) {
    if (!isNoSignedInUser(error)) logger.error({ error }, 'Init error');
  }
}
