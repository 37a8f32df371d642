import { ref } from 'vue';
import type { RouteLocationNormalized, RouteRecordRaw } from 'vue-router';
import { meetsRole, type Role } from './roles';

const userRole = ref<Role>('BU_READ_ONLY_USER');
const developerMode = ref(false);

/** The access fields of a route: its own, or for a target address those merged from outer to inner. */
export interface RouteAccess {
  role?: Role;
  developerMode?: boolean;
  hidden?: boolean;
}

export interface DrawerEntry {
  path: string;
  title?: string;
  icon?: string;
}

/** Outer routes first, inner values winning: /settings takes its role from its "general" child. */
export function effectiveFields(target: Pick<RouteLocationNormalized, 'matched'>): Record<string, unknown> {
  return Object.assign({}, ...target.matched.map((record) => record.meta));
}

function hasPermission(required: Role): boolean {
  return meetsRole(userRole.value, required);
}

function hasRoutePermission(access: RouteAccess | undefined): boolean {
  if (access?.role && !hasPermission(access.role)) return false;
  return !(access?.developerMode && !developerMode.value);
}

function permitted(route: RouteRecordRaw): boolean {
  return !route.meta?.hidden && hasRoutePermission(route.meta);
}

/** The drawer's entries: the permitted, visible children of each top-level route, or the route itself. */
function permittedRoutes(routes: readonly RouteRecordRaw[]): DrawerEntry[] {
  return routes.flatMap((route) => {
    const entries = route.children ? route.children.map((child) => ({ child, path: `${route.path}/${child.path}` })) : [{ child: route, path: route.path }];
    return entries
      .filter(({ child }) => permitted(child))
      .map(({ child, path }) => ({ path: path.replace(/\/\//g, '/'), title: child.meta?.title, icon: child.meta?.icon }));
  });
}

function permittedSettingsRoutes(routes: readonly RouteRecordRaw[]): RouteRecordRaw[] {
  return routes.filter((route) => hasRoutePermission(route.meta));
}

/** What the drawer, the settings tabs and the `permission` marker consult; it outlives sign-out. */
export const permissionLayer = {
  userRole,
  developerMode,
  setUserRole(role: Role): void {
    userRole.value = role;
  },
  setDeveloperMode(flag: boolean): void {
    developerMode.value = Boolean(flag);
  },
  hasPermission,
  hasRoutePermission,
  permittedRoutes,
  permittedSettingsRoutes,
};

export function usePermissions() {
  return permissionLayer;
}
