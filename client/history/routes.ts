import type { FeatureRoutes } from '../core/router/featureRoutes';

const history = () => import('./History.vue');

export const routes: FeatureRoutes = {
  pages: [
    {
      path: 'history',
      name: 'History',
      component: history,
      meta: { role: 'BU_READ_ONLY_USER', hidden: false, title: 'layout.default_authenticated.history', icon: '$history', order: 2 },
    },
    { path: 'history/:aggregate_id?', name: 'HistoryWithAggregateId', component: history, meta: { role: 'BU_READ_ONLY_USER', hidden: true } },
  ],
};
