import { createRouter, createWebHistory } from 'vue-router';
import { routes } from './routes';
import { useUserStore } from '../session/userStore';

/** Created with the main chunk, installed only after the start-up run (see bootstrap). */
export const router = createRouter({ history: createWebHistory(), routes });

router.beforeEach(async (to) => {
  if (!to.meta.requiresAuth) return true;
  try {
    await useUserStore().currentSession();
    return true;
  } catch {
    return { path: '/login', query: { redirect: to.fullPath } };
  }
});

export function navigateTo(path: string): void {
  void router.push(path).catch(() => undefined);
}
