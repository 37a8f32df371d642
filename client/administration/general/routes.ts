import type { FeatureRoutes } from '../../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  settings: [
    {
      path: '',
      name: 'general',
      component: () => import('../../core/components/PlaceholderPage.vue'),
      meta: { role: 'TENANT_ADMIN', title: 'modules.settings.general', icon: '$settings', order: 1 },
    },
  ],
};
