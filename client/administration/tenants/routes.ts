import type { FeatureRoutes } from '../../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  pages: [
    {
      path: 'tenants',
      name: 'TenantPage',
      component: () => import('./Tenant.vue'),
      meta: { role: 'ADMIN', hidden: true },
      children: [{ path: ':aggregate_id/:action?', name: 'TenantActionsWrapper', component: () => import('./TenantActionsWrapper.vue'), meta: { role: 'ADMIN', hidden: true } }],
    },
  ],
  settings: [
    { path: 'tenant', name: 'tenant', component: () => import('./TenantSettings.vue'), meta: { role: 'TENANT_ADMIN', title: 'modules.settings.tenant', icon: '$tenantSettings', order: 2 } },
  ],
};
