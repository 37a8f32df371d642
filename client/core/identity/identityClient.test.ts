import { describe, expect, it } from 'vitest';
import { identityClient } from './identityClient';
import { isTokenExpired } from './jwt';
import { tokenStore } from './tokenStore';
import { IdentityError } from './identityError';
import { signInAs } from '../../test/demoSession';
import { authChannel, type AuthEvent } from './authEvents';

describe('token expiry', () => {
  const now = 1_700_000_000_000;
  const exp = now / 1000 + 60;
  it.each([
    [0, 0, false],
    [0, 54_000, false],
    [0, 55_001, true],
    [50_000, 6_000, true],
    [-10_000, 60_000, false],
    [-10_000, 65_001, true],
  ])('with drift %i ms, %i ms later the token counts as expired: %s', (drift, later, expired) => {
    expect(isTokenExpired({ exp }, drift, now + later)).toBe(expired);
  });
});

function expireStoredTokensSoon(): string {
  const tokens = tokenStore.load()!;
  const exp = JSON.parse(atob(tokens.idToken.split('.')[1].replace(/-/g, '+').replace(/_/g, '/'))).exp as number;
  tokenStore.save({ ...tokens, clockDriftMs: exp * 1000 - Date.now() - 4000 });
  return tokens.idToken;
}

describe('renewal', () => {
  it('renews tokens about to expire once, however many callers ask at the same time', async () => {
    await signInAs('bu.user');
    const before = expireStoredTokensSoon();
    const events: AuthEvent[] = [];
    const stopListening = authChannel.listen((event) => events.push(event));
    const sessions = await Promise.all([identityClient.fetchSession(), identityClient.fetchSession(), identityClient.fetchSession()]);
    stopListening();
    expect(new Set(sessions.map((s) => s.idToken)).size).toBe(1);
    expect(sessions[0].idToken).not.toBe(before);
    expect(events).toEqual(['tokenRefresh']);
  });

  it('signs the user out when the pool refuses the renewal', async () => {
    await signInAs('bu.user');
    expireStoredTokensSoon();
    tokenStore.save({ ...tokenStore.load()!, refreshToken: 'not-a-refresh-token' });
    await expect(identityClient.fetchSession()).rejects.toBeInstanceOf(IdentityError);
    expect(tokenStore.load()).toBeNull();
  });

  it('revokes the refresh token at sign-out, so it cannot renew any more', async () => {
    await signInAs('bu.user');
    const kept = tokenStore.load()!;
    await identityClient.signOut();
    expect(tokenStore.load()).toBeNull();
    tokenStore.save({ ...kept, clockDriftMs: 10 ** 10 });
    await expect(identityClient.fetchSession()).rejects.toMatchObject({ name: 'NotAuthorizedException' });
  });
});
