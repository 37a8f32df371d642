import { createRouter, createWebHistory } from 'vue-router';
import { routes } from './routes';
import { setCurrentRouter } from './currentRouter';
import { decideNavigation } from './navigationGuard';
import { useUserStore } from '../session/userStore';
import { useAppStateStore } from '../session/appStateStore';
import { logger } from '../logger';
import { identityClient } from '../identity/identityClient';
import { effectiveFields } from '../permissions/permissionLayer';
import { catalogue, loadFeatureTexts } from '../i18n/catalogue';
import { isLocale } from '../i18n/languages';
import { loadFormsAndFormats } from '../i18n/setLocale';

/** Created with the main chunk, installed only after the start-up run (see bootstrap). */
export const router = createRouter({ history: createWebHistory(), routes });
setCurrentRouter(router);

router.beforeEach(async (to) => {
  const userStore = useUserStore();
  const signedIn = await userStore.currentSession().then(
    () => true,
    () => false,
  );
  return decideNavigation(to, { signedIn, tenantActive: useAppStateStore().isTenantActive, isAdmin: userStore.isAdmin });
});

// What the sign-in page does without arrives before any other page: form checking and formats
// everywhere else, the features' texts before the signed-in pages.
router.beforeResolve(async (to) => {
  const fields = effectiveFields(to);
  const language = catalogue.global.locale.value;
  const needed: Promise<void>[] = [];
  if (!fields.isLoginPage) needed.push(loadFormsAndFormats());
  if (fields.requiresAuth !== false && isLocale(language)) needed.push(loadFeatureTexts(language));
  await Promise.all(needed).catch((error: unknown) => logger.error({ error }, 'Parts of the client could not be loaded'));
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
