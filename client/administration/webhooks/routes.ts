import type { FeatureRoutes } from '../../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  settings: [
    {
      path: 'webhooks',
      name: 'webhooks',
      component: () => import('./WebhookOverview.vue'),
      meta: { role: 'TENANT_ADMIN', developerMode: true, title: 'modules.settings.webhooks', icon: '$webhook', order: 6 },
      children: [
        { path: ':aggregate_id/:action?', name: 'webhook_with_id', component: () => import('./WebhookActionsWrapper.vue'), meta: { role: 'TENANT_ADMIN' } },
      ],
    },
  ],
};
