import type { FeatureRoutes } from '../../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  settings: [
    {
      path: 'api-keys',
      name: 'api_keys',
      component: () => import('./ApiKeys.vue'),
      meta: { role: 'TENANT_ADMIN', developerMode: true, title: 'modules.settings.api_keys', icon: '$apiKeySettings', order: 5 },
      children: [{ path: ':aggregate_id', name: 'api_key_with_id', component: () => import('./ApiKeyActionWrapper.vue'), meta: { role: 'TENANT_ADMIN' } }],
    },
  ],
};
