import { ref } from 'vue';
import { withCrashReporter } from '../crashReports/crashReporter';
import { authChannel } from '../identity/authEvents';
import { identityClient } from '../identity/identityClient';
import { currentRouter } from '../router/currentRouter';
import { resetAllStores } from '../stores/storeContainer';
import { showSnackbarMessage } from '../snackbar/useSnackbar';
import { permissionLayer } from '../permissions/permissionLayer';
import { initService } from './initService';
import { stopSessionWork } from './sessionWork';
import { useAppStateStore } from './appStateStore';
import { useBusinessUnitStore } from '../organisation/businessUnitStore';
import type { Tenant } from '../organisation/tenant';
import { getSignOnProvider } from '../organisation/organisationService';

/** Set from the sign-in announcement until the dashboard is shown; the sign-in page shows an overlay meanwhile. */
export const signingIn = ref(false);

/** Set while the layout's sign-out runs, so the page area is rebuilt with empty stores. */
export const signingOut = ref(false);

let listening = false;

export function listenToAuthEvents(): void {
  if (listening) return;
  listening = true;
  authChannel.listen(async (event) => {
    if (event === 'signedOut') {
      stopSessionWork();
      await currentRouter().push('/login').catch(() => undefined);
    } else if (event === 'signedIn') {
      signingIn.value = true;
      try {
        await initService();
        await currentRouter().push('/dashboard');
      } finally {
        signingIn.value = false;
      }
    }
  });
}

export async function signOut(): Promise<void> {
  stopSessionWork();
  resetAllStores();
  await identityClient.signOut();
  withCrashReporter((sentry) => sentry.setUser(null));
}

/** The layout's "Sign out": the page area shows nothing of the old session while it runs. */
export async function signOutFromLayout(): Promise<void> {
  signingOut.value = true;
  try {
    await signOut();
    await currentRouter().push('/login');
  } finally {
    signingOut.value = false;
  }
}

/** Company sign-on: the service names the user's identity provider, the pool's pages do the rest. */
export async function providerSignIn(email: string): Promise<void> {
  const { provider } = await getSignOnProvider(email);
  await identityClient.signInWithRedirect(provider);
}

export async function switchTenant(tenant: Tenant | null): Promise<void> {
  const appState = useAppStateStore();
  appState.selectedTenant = tenant;
  if (!tenant) return;
  try {
    const businessUnitStore = useBusinessUnitStore();
    await businessUnitStore.fetchBusinessUnits(tenant.aggregate_id);
    appState.selectedBusinessUnit = businessUnitStore.activeBusinessUnits[0] ?? null;
    permissionLayer.setDeveloperMode(tenant.developer_mode);
  } catch {
    showSnackbarMessage('general_messages.pagination_error', 'error', 5000, true);
  }
}
