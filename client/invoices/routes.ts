import type { FeatureRoutes } from '../core/router/featureRoutes';

const workspace = () => import('./workspace/Dashboard.vue');

export const routes: FeatureRoutes = {
  pages: [
    {
      path: 'dashboard',
      name: 'Dashboard',
      component: workspace,
      meta: { role: 'BU_READ_ONLY_USER', hidden: false, title: 'layout.default_authenticated.dashboard', icon: '$viewDashboard', order: 1 },
    },
    { path: 'dashboard/:aggregate_id', name: 'dashboard_with_id', component: workspace, meta: { role: 'BU_READ_ONLY_USER', hidden: true } },
  ],
};
