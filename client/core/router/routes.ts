import type { RouteRecordRaw } from 'vue-router';
import type { Role } from '../permissions/roles';
import { collectFeatureRoutes, type FeatureRoutes } from './featureRoutes';

declare module 'vue-router' {
  interface RouteMeta {
    requiresAuth?: boolean;
    isLoginPage?: boolean;
    role?: Role;
    developerMode?: boolean;
    hidden?: boolean;
    title?: string;
    icon?: string;
    order?: number;
  }
}

const signedOutPage = { requiresAuth: false, hidden: true };

// Each feature folder brings its own pages: a new folder with a `routes.ts` needs no change here.
const features = Object.values(
  import.meta.glob<FeatureRoutes>(['../../*/routes.ts', '../../administration/*/routes.ts', '!../../core/**'], { eager: true, import: 'routes' }),
);
const { pages, settings } = collectFeatureRoutes(features);

/** Every page of the client with who may open it; pages load on their first use. */
export const routes: RouteRecordRaw[] = [
  {
    path: '/login',
    name: 'LoginRoute',
    component: () => import('../session/AuthLayout.vue'),
    meta: signedOutPage,
    children: [
      { path: '', name: 'LoginPage', component: () => import('../session/Login.vue'), meta: { isLoginPage: true, hidden: true } },
    ],
  },
  {
    // Nothing lives at "/" itself: it is the working pages' entry, the frame only holds signed-out pages.
    path: '/',
    redirect: '/dashboard',
    component: () => import('../session/AuthLayout.vue'),
    meta: signedOutPage,
    children: [
      { path: 'reset-password', name: 'ResetPasswordPage', component: () => import('../registration/ResetPassword.vue'), meta: { hidden: true } },
      { path: 'reset-password/confirm', name: 'ResetPasswordConfirmPage', component: () => import('../registration/ResetPasswordConfirm.vue'), meta: { hidden: true } },
      { path: 'required-password-change', name: 'RequiredPasswordChangePage', component: () => import('../session/RequiredPasswordChange.vue'), meta: { hidden: true } },
      { path: 'register-success', name: 'SuccessRegisterPage', component: () => import('../registration/SignUpSuccess.vue'), meta: { hidden: true } },
      { path: 'activation', name: 'ActivationPage', component: () => import('../registration/Activation.vue'), meta: { hidden: true } },
    ],
  },
  {
    path: '/',
    component: () => import('../layout/DefaultAuthenticated.vue'),
    meta: { hidden: true },
    children: [
      ...pages,
      {
        path: 'settings',
        component: () => import('../layout/SettingsView.vue'),
        meta: { hidden: true, title: 'layout.default_authenticated.settings', icon: '$settings' },
        children: settings,
      },
    ],
  },
  {
    path: '/disabled',
    component: () => import('../layout/Default.vue'),
    meta: { hidden: true },
    children: [{ path: '', name: 'Disabled', component: () => import('../layout/TenantDisabled.vue'), meta: { role: 'BU_READ_ONLY_USER', hidden: true } }],
  },
];
