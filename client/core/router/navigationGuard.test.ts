import { describe, expect, it } from 'vitest';
import { createMemoryHistory, createRouter, type RouteLocationRaw } from 'vue-router';
import { routes } from './routes';
import { decideNavigation } from './navigationGuard';
import { permissionLayer } from '../permissions/permissionLayer';
import type { Role } from '../permissions/roles';

const router = createRouter({ history: createMemoryHistory(), routes });

type Session = 'signed out' | Role;
type Case = [Session, 'active' | 'disabled', string, boolean, true | RouteLocationRaw];

const login = (redirect: string) => ({ name: 'LoginPage', query: { redirect } });

// role or signed out × tenant state × target × developer mode → where the navigation ends
const cases: Case[] = [
  ['signed out', 'active', '/history', false, login('/history')],
  ['signed out', 'active', '/settings/users/42', false, login('/settings/users/42')],
  ['signed out', 'active', '/login', false, true],
  ['signed out', 'active', '/reset-password/confirm?email=a&code=1', false, true],
  ['signed out', 'active', '/activation', false, true],
  ['BU_USER', 'active', '/login', false, '/dashboard'],
  ['BU_READ_ONLY_USER', 'active', '/dashboard', false, true],
  ['BU_READ_ONLY_USER', 'active', '/history/abc', false, true],
  ['BU_USER', 'active', '/settings', false, '/dashboard'],
  ['BU_ADMIN', 'active', '/settings', false, '/dashboard'],
  ['BU_ADMIN', 'active', '/settings/business-units', false, true],
  ['BU_ADMIN', 'active', '/settings/business-units/7', false, true],
  ['BU_ADMIN', 'active', '/settings/users', false, '/dashboard'],
  ['TENANT_ADMIN', 'active', '/settings', false, true],
  ['TENANT_ADMIN', 'active', '/analytics', false, true],
  ['BU_ADMIN', 'active', '/analytics', false, '/dashboard'],
  ['TENANT_ADMIN', 'active', '/settings/webhooks', false, '/dashboard'],
  ['TENANT_ADMIN', 'active', '/settings/webhooks', true, true],
  ['TENANT_ADMIN', 'active', '/settings/api-keys/9', false, '/dashboard'],
  ['TENANT_ADMIN', 'active', '/settings/api-keys/9', true, true],
  ['TENANT_ADMIN', 'active', '/tenants', false, '/dashboard'],
  ['ADMIN', 'active', '/tenants/5/edit', false, true],
  ['ADMIN', 'active', '/settings/api-keys', false, true],
  ['BU_USER', 'disabled', '/dashboard', false, '/disabled'],
  ['ADMIN', 'disabled', '/settings', false, '/disabled'],
  ['BU_USER', 'disabled', '/disabled', false, true],
  ['BU_USER', 'active', '/disabled', false, '/dashboard'],
  ['BU_USER', 'active', '/no/such/page', false, true],
];

describe('navigation guard', () => {
  it.each(cases)('%s, tenant %s, to %s (developer mode %s) → %j', (session, tenant, path, developerMode, expected) => {
    const signedIn = session !== 'signed out';
    permissionLayer.setUserRole(signedIn ? session : 'BU_READ_ONLY_USER');
    permissionLayer.setDeveloperMode(developerMode);
    const target = router.resolve(path);
    expect(decideNavigation(target, { signedIn, tenantActive: tenant === 'active', isAdmin: session === 'ADMIN' })).toEqual(expected);
  });
});

describe('drawer and settings tabs', () => {
  it.each([
    ['BU_READ_ONLY_USER', false, []],
    ['BU_ADMIN', false, ['business_units']],
    ['TENANT_ADMIN', false, ['general', 'tenant', 'user_management', 'business_units']],
    ['ADMIN', false, ['general', 'tenant', 'user_management', 'business_units']],
    ['ADMIN', true, ['general', 'tenant', 'user_management', 'business_units', 'api_keys', 'webhooks']],
  ] as [Role, boolean, string[]][])('%s with developer mode %s sees the settings tabs %j', (role, developerMode, tabs) => {
    permissionLayer.setUserRole(role);
    permissionLayer.setDeveloperMode(developerMode);
    const settings = routes.flatMap((route) => route.children ?? []).find((child) => child.path === 'settings');
    expect(permissionLayer.permittedSettingsRoutes(settings?.children ?? []).map((child) => child.name)).toEqual(tabs);
  });

  it.each(['BU_READ_ONLY_USER', 'TENANT_ADMIN', 'ADMIN'] as Role[])('the drawer of %s lists Dashboard, History and Document splitting', (role) => {
    permissionLayer.setUserRole(role);
    expect(permissionLayer.permittedRoutes(routes).map((entry) => entry.path)).toEqual(['/dashboard', '/history', '/document-splitting']);
  });
});
