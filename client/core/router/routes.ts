import type { RouteRecordRaw } from 'vue-router';

export const routes: RouteRecordRaw[] = [
  {
    path: '/',
    redirect: '/dashboard',
    component: () => import('../session/AuthLayout.vue'),
    children: [
      { path: 'login', name: 'LoginPage', component: () => import('../session/Login.vue') },
      { path: 'required-password-change', name: 'RequiredPasswordChange', component: () => import('../session/RequiredPasswordChange.vue') },
    ],
  },
  { path: '/dashboard', name: 'Dashboard', component: () => import('../pages/DashboardPlaceholder.vue'), meta: { requiresAuth: true } },
  { path: '/:pathMatch(.*)*', redirect: '/dashboard' },
];
