import type { FeatureRoutes } from '../../core/router/featureRoutes';

const placeholder = () => import('../../core/components/PlaceholderPage.vue');

export const routes: FeatureRoutes = {
  pages: [
    {
      path: 'tenants',
      name: 'TenantPage',
      component: placeholder,
      meta: { role: 'ADMIN', hidden: true },
      children: [{ path: ':aggregate_id/:action?', name: 'TenantActionsWrapper', component: placeholder, meta: { role: 'ADMIN', hidden: true } }],
    },
  ],
  settings: [
    { path: 'tenant', name: 'tenant', component: placeholder, meta: { role: 'TENANT_ADMIN', title: 'modules.settings.tenant', icon: '$tenantSettings', order: 2 } },
  ],
};
