import type { FeatureRoutes } from '../../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  settings: [
    {
      path: 'users',
      name: 'user_management',
      component: () => import('./Users.vue'),
      meta: { role: 'TENANT_ADMIN', title: 'modules.settings.user_management', icon: '$userManagement', order: 3 },
      children: [{ path: ':aggregate_id', name: 'user_management_by_id', component: () => import('./UserActionWrapper.vue'), meta: { role: 'TENANT_ADMIN' } }],
    },
  ],
};
