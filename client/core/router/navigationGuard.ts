import type { RouteLocationNormalized, RouteLocationRaw } from 'vue-router';
import { effectiveFields, permissionLayer } from '../permissions/permissionLayer';

export interface GuardState {
  signedIn: boolean;
  tenantActive: boolean;
  isAdmin: boolean;
}

/** Where a navigation ends: `true` to go on, or the address to go to instead. The first rule that applies wins. */
export function decideNavigation(
  target: Pick<RouteLocationNormalized, 'matched' | 'fullPath'> & { name?: unknown },
  state: GuardState,
): true | RouteLocationRaw {
  const fields = effectiveFields(target);
  const requiresAuth = fields.requiresAuth !== false;
  if (state.signedIn && fields.isLoginPage) return '/dashboard';
  if (requiresAuth && !state.signedIn) return { name: 'LoginPage', query: { redirect: target.fullPath } };
  if (state.signedIn && !state.tenantActive && target.name !== 'Disabled') return '/disabled';
  if (state.signedIn && state.tenantActive && target.name === 'Disabled') return '/dashboard';
  if (state.signedIn && !state.isAdmin && !permissionLayer.hasRoutePermission(fields)) return '/dashboard';
  return true;
}
