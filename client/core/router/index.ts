import { createRouter, createWebHistory } from 'vue-router';
import { routes } from './routes';
import { decideNavigation } from './navigationGuard';
import { useUserStore } from '../session/userStore';
import { useAppStateStore } from '../session/appStateStore';
import { logger } from '../logger';
import { identityClient } from '../identity/identityClient';
import { effectiveFields } from '../permissions/permissionLayer';
import { catalogue, loadFeatureTexts } from '../i18n/catalogue';
import { isLocale } from '../i18n/languages';

/** Created with the main chunk, installed only after the start-up run (see bootstrap). */
export const router = createRouter({ history: createWebHistory(), routes });

router.beforeEach(async (to) => {
  const userStore = useUserStore();
  const signedIn = await userStore.currentSession().then(
    () => true,
    () => false,
  );
  return decideNavigation(to, { signedIn, tenantActive: useAppStateStore().isTenantActive, isAdmin: userStore.isAdmin });
});

// The features' texts arrive before the first signed-in page; the sign-in pages never wait for them.
router.beforeResolve(async (to) => {
  const language = catalogue.global.locale.value;
  if (effectiveFields(to).requiresAuth === false || !isLocale(language)) return;
  await loadFeatureTexts(language).catch((error: unknown) => logger.error({ error }, 'The texts of the signed-in pages could not be loaded'));
});

router.onError((error) => logger.error({ error }, 'Router error'));

/**
 * The router read the address before the hosted sign-in spent its code, and its first
 * navigation writes that address back: take the code out once more.
 */
export async function forgetSpentSignInCode(): Promise<void> {
  await router.isReady();
  const { code, state, ...query } = router.currentRoute.value.query;
  if (!identityClient.spentHostedSignInCode || (code === undefined && state === undefined)) return;
  await router.replace({ query });
}

export function navigateTo(path: string): void {
  void router.push(path).catch(() => undefined);
}
