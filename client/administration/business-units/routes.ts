import type { FeatureRoutes } from '../../core/router/featureRoutes';

export const routes: FeatureRoutes = {
  settings: [
    {
      path: 'business-units',
      name: 'business_units',
      component: () => import('./BusinessUnit.vue'),
      meta: { role: 'BU_ADMIN', title: 'layout.default_authenticated.businessUnitEditor', icon: '$briefcaseEdit', order: 4 },
      children: [{ path: ':aggregate_id', name: 'business_unit_with_id', component: () => import('./BusinessUnitAcitonWrapper.vue'), meta: { role: 'BU_ADMIN' } }],
    },
  ],
};
