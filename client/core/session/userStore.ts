import { computed, ref } from 'vue';
import { defineStore } from 'pinia';
import { identityClient, type Session } from '../identity/identityClient';
import { isRole, type Role } from '../permissions/roles';

export interface SessionUser {
  name: string;
  email: string;
  aggregate_id: string;
  tenantId: string;
  role: Role;
  idToken: string;
}

const emptyUser = (): SessionUser => ({ name: '', email: '', aggregate_id: '', tenantId: '', role: 'BU_USER', idToken: '' });

function claim(claims: Record<string, unknown>, name: string): string {
  const value = claims[name];
  return typeof value === 'string' ? value : '';
}

export const useUserStore = defineStore('userStore', () => {
  const user = ref<SessionUser>(emptyUser());

  const token = computed(() => user.value.idToken);
  const userRole = computed(() => user.value.role);
  const isAdmin = computed(() => user.value.role === 'ADMIN');
  const tenantId = computed(() => user.value.tenantId);

  function setUserData(session: Pick<Session, 'idToken' | 'claims'> | null | undefined): void {
    if (!session?.idToken) throw new Error('No ID token found in session');
    const claims = session.claims;
    const role = claims['custom:role'];
    user.value = {
      name: claim(claims, 'cognito:username'),
      email: claim(claims, 'email'),
      aggregate_id: claim(claims, 'custom:user_id'),
      tenantId: claim(claims, 'custom:tenant_id'),
      role: isRole(role) ? role : 'BU_USER',
      idToken: session.idToken,
    };
  }

  /** The one way to a valid token: renews when needed and refreshes `user` from the claims. */
  async function currentSession(): Promise<Session> {
    await identityClient.getCurrentUser();
    const session = await identityClient.fetchSession();
    setUserData(session);
    return session;
  }

  function $reset(): void {
    user.value = emptyUser();
  }

  return { user, token, userRole, isAdmin, tenantId, setUserData, currentSession, $reset };
});
