import type { FeatureRoutes } from '../../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  settings: [
    {
      path: '',
      name: 'general',
      component: () => import('./GeneralSettings.vue'),
      meta: { role: 'TENANT_ADMIN', title: 'modules.settings.general', icon: '$settings', order: 1 },
    },
  ],
};
