import type { FeatureRoutes } from '../../core/router/featureRoutes';

const placeholder = () => import('../../core/components/PlaceholderPage.vue');

export const routes: FeatureRoutes = {
  settings: [
    {
      path: 'users',
      name: 'user_management',
      component: placeholder,
      meta: { role: 'TENANT_ADMIN', title: 'modules.settings.user_management', icon: '$userManagement', order: 3 },
      children: [{ path: ':aggregate_id', name: 'user_management_by_id', component: placeholder, meta: { role: 'TENANT_ADMIN' } }],
    },
  ],
};
