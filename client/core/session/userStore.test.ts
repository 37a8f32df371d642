import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useUserStore } from './userStore';

beforeEach(() => setActivePinia(createPinia()));

describe('userStore', () => {
  const claims = {
    'cognito:username': 'ana',
    email: 'ana@podjetje.si',
    'custom:user_id': 'u-1',
    'custom:tenant_id': 't-1',
  };

  it.each([
    [{ ...claims, 'custom:role': 'TENANT_ADMIN' }, 'TENANT_ADMIN', false],
    [{ ...claims, 'custom:role': 'ADMIN' }, 'ADMIN', true],
    [claims, 'BU_USER', false],
    [{ ...claims, 'custom:role': 'SUPERUSER' }, 'BU_USER', false],
  ])('maps the claims %j to role %s (admin: %s)', (tokenClaims, role, isAdmin) => {
    const store = useUserStore();
    store.setUserData({ idToken: 'header.payload.signature', claims: tokenClaims });
    expect(store.user).toEqual({ name: 'ana', email: 'ana@podjetje.si', aggregate_id: 'u-1', tenantId: 't-1', role, idToken: 'header.payload.signature' });
    expect(store.isAdmin).toBe(isAdmin);
  });

  it('refuses a session without an ID token and resets to the empty user', () => {
    const store = useUserStore();
    expect(() => store.setUserData({ idToken: '', claims })).toThrow('No ID token found in session');
    store.setUserData({ idToken: 'x.y.z', claims });
    store.$reset();
    expect(store.user).toEqual({ name: '', email: '', aggregate_id: '', tenantId: '', role: 'BU_USER', idToken: '' });
  });
});
