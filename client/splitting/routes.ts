import type { FeatureRoutes } from '../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  pages: [
    {
      path: 'document-splitting',
      name: 'DocumentSplitting',
      component: () => import('./DocumentSplitting.vue'),
      meta: { role: 'BU_READ_ONLY_USER', hidden: false, title: 'layout.default_authenticated.documentSplitting', icon: '$split', order: 3 },
    },
  ],
};
