import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router';

const routes: RouteRecordRaw[] = [
  { path: '/:pathMatch(.*)*', name: 'StartPage', component: () => import('../pages/StartPage.vue') },
];

export function createAppRouter() {
  return createRouter({ history: createWebHistory(), routes });
}
