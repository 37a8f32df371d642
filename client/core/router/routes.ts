import type { RouteRecordRaw } from 'vue-router';
import type { Role } from '../permissions/roles';

declare module 'vue-router' {
  interface RouteMeta {
    requiresAuth?: boolean;
    isLoginPage?: boolean;
    role?: Role;
    developerMode?: boolean;
    hidden?: boolean;
    title?: string;
    icon?: string;
  }
}

const placeholder = () => import('../pages/PlaceholderPage.vue');

const signedOutPage = { requiresAuth: false, hidden: true };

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
      {
        path: 'dashboard',
        name: 'Dashboard',
        component: () => import('../pages/DashboardPlaceholder.vue'),
        meta: { role: 'BU_READ_ONLY_USER', hidden: false, title: 'layout.default_authenticated.dashboard', icon: '$viewDashboard' },
      },
      { path: 'dashboard/:aggregate_id', name: 'dashboard_with_id', component: () => import('../pages/DashboardPlaceholder.vue'), meta: { role: 'BU_READ_ONLY_USER', hidden: true } },
      {
        path: 'history',
        name: 'History',
        component: placeholder,
        meta: { role: 'BU_READ_ONLY_USER', hidden: false, title: 'layout.default_authenticated.history', icon: '$history' },
      },
      { path: 'history/:aggregate_id?', name: 'HistoryWithAggregateId', component: placeholder, meta: { role: 'BU_READ_ONLY_USER', hidden: true } },
      {
        path: 'document-splitting',
        name: 'DocumentSplitting',
        component: placeholder,
        meta: { role: 'BU_READ_ONLY_USER', hidden: false, title: 'layout.default_authenticated.documentSplitting', icon: '$split' },
      },
      {
        path: 'tenants',
        name: 'TenantPage',
        component: placeholder,
        meta: { role: 'ADMIN', hidden: true },
        children: [{ path: ':aggregate_id/:action?', name: 'TenantActionsWrapper', component: placeholder, meta: { role: 'ADMIN', hidden: true } }],
      },
      { path: 'analytics', name: 'Usage', component: placeholder, meta: { role: 'TENANT_ADMIN', hidden: true, title: 'layout.default_authenticated.analytics', icon: '$chartLine' } },
      {
        path: 'settings',
        component: () => import('../layout/SettingsView.vue'),
        meta: { hidden: true, title: 'layout.default_authenticated.settings', icon: '$settings' },
        children: [
          { path: '', name: 'general', component: placeholder, meta: { role: 'TENANT_ADMIN', title: 'modules.settings.general', icon: '$settings' } },
          { path: 'tenant', name: 'tenant', component: placeholder, meta: { role: 'TENANT_ADMIN', title: 'modules.settings.tenant', icon: '$tenantSettings' } },
          {
            path: 'users',
            name: 'user_management',
            component: placeholder,
            meta: { role: 'TENANT_ADMIN', title: 'modules.settings.user_management', icon: '$userManagement' },
            children: [{ path: ':aggregate_id', name: 'user_management_by_id', component: placeholder, meta: { role: 'TENANT_ADMIN' } }],
          },
          {
            path: 'business-units',
            name: 'business_units',
            component: placeholder,
            meta: { role: 'BU_ADMIN', title: 'layout.default_authenticated.businessUnitEditor', icon: '$briefcaseEdit' },
            children: [
              { path: ':aggregate_id', name: 'business_unit_with_id', component: () => import('../deepLinks/BusinessUnitLinkPage.vue'), meta: { role: 'BU_ADMIN' } },
            ],
          },
          {
            path: 'api-keys',
            name: 'api_keys',
            component: placeholder,
            meta: { role: 'TENANT_ADMIN', developerMode: true, title: 'modules.settings.api_keys', icon: '$apiKeySettings' },
            children: [{ path: ':aggregate_id', name: 'api_key_with_id', component: placeholder, meta: { role: 'TENANT_ADMIN' } }],
          },
          {
            path: 'webhooks',
            name: 'webhooks',
            component: placeholder,
            meta: { role: 'TENANT_ADMIN', developerMode: true, title: 'modules.settings.webhooks', icon: '$webhook' },
            children: [{ path: ':aggregate_id/:action?', name: 'webhook_with_id', component: placeholder, meta: { role: 'TENANT_ADMIN' } }],
          },
        ],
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
