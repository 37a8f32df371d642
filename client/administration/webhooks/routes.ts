import type { FeatureRoutes } from '../../core/router/featureRoutes';

const placeholder = () => import('../../core/components/PlaceholderPage.vue');

export const routes: FeatureRoutes = {
  settings: [
    {
      path: 'webhooks',
      name: 'webhooks',
      component: placeholder,
      meta: { role: 'TENANT_ADMIN', developerMode: true, title: 'modules.settings.webhooks', icon: '$webhook', order: 6 },
      children: [{ path: ':aggregate_id/:action?', name: 'webhook_with_id', component: placeholder, meta: { role: 'TENANT_ADMIN' } }],
    },
  ],
};
