import type { FeatureRoutes } from '../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  pages: [
    {
      path: 'analytics',
      name: 'Usage',
      component: () => import('./AnalyticsPage.vue'),
      meta: { role: 'TENANT_ADMIN', hidden: true, title: 'layout.default_authenticated.analytics', icon: '$chartLine' },
    },
  ],
};
