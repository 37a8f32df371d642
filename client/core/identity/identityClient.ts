import { buildSettings } from '../config/settings';
import { logger } from '../logger';
import { authChannel } from './authEvents';
import { IdentityError, networkFailure, noSignedInUser } from './identityError';
import { decodeJwt, isTokenExpired } from './jwt';
import { codeChallenge, randomText } from './pkce';
import { challengeStore, redirectStore, tokenStore, type StoredTokens } from './tokenStore';
import { callUserPool } from './userPoolClient';

export type SignInStep = 'DONE' | 'CONFIRM_SIGN_IN_WITH_NEW_PASSWORD_REQUIRED' | 'CONFIRM_SIGN_UP' | 'UNSUPPORTED_CHALLENGE';

export interface SignInResult {
  isSignedIn: boolean;
  nextStep: SignInStep;
}

export interface Session {
  idToken: string;
  accessToken: string;
  claims: Record<string, unknown>;
}

interface AuthenticationResult {
  IdToken: string;
  AccessToken: string;
  RefreshToken?: string;
}

interface InitiateAuthAnswer {
  AuthenticationResult?: AuthenticationResult;
  ChallengeName?: string;
  Session?: string;
}

const identity = buildSettings.identity;

function clockDrift(accessToken: string): number {
  const issuedAt = decodeJwt(accessToken).iat;
  return issuedAt ? issuedAt * 1000 - Date.now() : 0;
}

function storeResult(username: string, result: AuthenticationResult, hostedSignIn: boolean, previous?: StoredTokens): StoredTokens {
  const tokens: StoredTokens = {
    username,
    idToken: result.IdToken,
    accessToken: result.AccessToken,
    refreshToken: result.RefreshToken ?? previous?.refreshToken ?? '',
    clockDriftMs: clockDrift(result.AccessToken),
    hostedSignIn,
  };
  tokenStore.save(tokens);
  return tokens;
}

function redirectUri(path: string): string {
  return `${window.location.origin}${path}`;
}

/**
 * The client's side of the user pool: password sign-in, the new-password challenge, renewal,
 * password reset and the hosted sign-in pages with PKCE. Tokens survive restarts in local
 * storage; renewals are serialised so concurrent requests renew once.
 */
class IdentityClient {
  private renewal: Promise<StoredTokens> | null = null;
  private redirectSignIn: Promise<void> = Promise.resolve();
  /** True once this page load has spent a code from the hosted sign-in pages. */
  spentHostedSignInCode = false;

  /** Finishes a hosted sign-in when the pool has just sent the page back with a code. */
  configure(): void {
    const query = new URLSearchParams(window.location.search);
    const pending = redirectStore.load();
    if (!pending || (!query.has('code') && !query.has('error'))) return;
    this.redirectSignIn = this.completeRedirectSignIn(query, pending).catch((error: unknown) => {
      logger.error({ error }, 'Hosted sign-in could not be completed');
    });
  }

  async signIn(username: string, password: string): Promise<SignInResult> {
    challengeStore.clear();
    let answer: InitiateAuthAnswer;
    try {
      answer = await callUserPool<InitiateAuthAnswer>('InitiateAuth', {
        AuthFlow: 'USER_PASSWORD_AUTH',
        ClientId: identity.userPoolClientId,
        AuthParameters: { USERNAME: username, PASSWORD: password },
      });
    } catch (error) {
      if (error instanceof IdentityError && error.name === 'UserNotConfirmedException') return { isSignedIn: false, nextStep: 'CONFIRM_SIGN_UP' };
      throw error;
    }
    return this.afterAuthAnswer(username, answer);
  }

  async confirmNewPassword(newPassword: string): Promise<SignInResult> {
    const challenge = challengeStore.load();
    if (!challenge) throw new IdentityError('SignInException', 'No sign-in challenge is pending');
    const answer = await callUserPool<InitiateAuthAnswer>('RespondToAuthChallenge', {
      ChallengeName: challenge.challengeName,
      ClientId: identity.userPoolClientId,
      Session: challenge.session,
      ChallengeResponses: { USERNAME: challenge.username, NEW_PASSWORD: newPassword },
    });
    return this.afterAuthAnswer(challenge.username, answer);
  }

  hasPendingChallenge(): boolean {
    return challengeStore.load() !== null;
  }

  /** Fails with `UserUnAuthenticatedException` when nobody is signed in. */
  async getCurrentUser(): Promise<{ username: string }> {
    await this.redirectSignIn;
    const tokens = tokenStore.load();
    if (!tokens?.idToken) throw new IdentityError(noSignedInUser, 'User needs to be authenticated to call this API.');
    return { username: tokens.username };
  }

  /** The current tokens, renewed first when either expires within the margin. */
  async fetchSession(): Promise<Session> {
    await this.redirectSignIn;
    let tokens = tokenStore.load();
    if (!tokens) throw new IdentityError(noSignedInUser, 'User needs to be authenticated to call this API.');
    const expired = [tokens.idToken, tokens.accessToken].some((token) => isTokenExpired(decodeJwt(token), tokens!.clockDriftMs));
    if (expired) tokens = await this.renew(tokens);
    return { idToken: tokens.idToken, accessToken: tokens.accessToken, claims: decodeJwt(tokens.idToken) };
  }

  async signOut(): Promise<void> {
    const tokens = tokenStore.load();
    if (tokens?.refreshToken && decodeJwt(tokens.accessToken).origin_jti) {
      await callUserPool('RevokeToken', { Token: tokens.refreshToken, ClientId: identity.userPoolClientId }).catch(() => undefined);
    }
    tokenStore.clear();
    challengeStore.clear();
    redirectStore.clear();
    authChannel.announce('signedOut');
    if (tokens?.hostedSignIn) {
      const query = new URLSearchParams({ client_id: identity.userPoolClientId, logout_uri: redirectUri(identity.redirectSignOutPath) });
      window.location.assign(`${identity.hostedDomain}/logout?${query}`);
    }
  }

  /** Sends the page to the pool's hosted sign-in with the company's identity provider. */
  async signInWithRedirect(provider: string): Promise<void> {
    const state = randomText(32);
    const codeVerifier = randomText(128);
    const uri = redirectUri(identity.redirectSignInPath);
    redirectStore.save({ state, codeVerifier, redirectUri: uri });
    const query = new URLSearchParams({
      redirect_uri: uri,
      response_type: 'code',
      client_id: identity.userPoolClientId,
      identity_provider: provider,
      scope: identity.scopes.join(' '),
      state,
      code_challenge: await codeChallenge(codeVerifier),
      code_challenge_method: 'S256',
    });
    window.location.assign(`${identity.hostedDomain}/oauth2/authorize?${query}`);
  }

  resetPassword(username: string): Promise<unknown> {
    return callUserPool('ForgotPassword', { ClientId: identity.userPoolClientId, Username: username });
  }

  confirmResetPassword(username: string, code: string, newPassword: string): Promise<unknown> {
    return callUserPool('ConfirmForgotPassword', {
      ClientId: identity.userPoolClientId,
      Username: username,
      ConfirmationCode: code,
      Password: newPassword,
    });
  }

  resendSignUpCode(username: string): Promise<unknown> {
    return callUserPool('ResendConfirmationCode', { ClientId: identity.userPoolClientId, Username: username });
  }

  private afterAuthAnswer(username: string, answer: InitiateAuthAnswer): SignInResult {
    if (answer.AuthenticationResult) {
      challengeStore.clear();
      storeResult(username, answer.AuthenticationResult, false);
      authChannel.announce('signedIn');
      return { isSignedIn: true, nextStep: 'DONE' };
    }
    if (answer.ChallengeName === 'NEW_PASSWORD_REQUIRED' && answer.Session) {
      challengeStore.save({ username, challengeName: answer.ChallengeName, session: answer.Session });
      return { isSignedIn: false, nextStep: 'CONFIRM_SIGN_IN_WITH_NEW_PASSWORD_REQUIRED' };
    }
    return { isSignedIn: false, nextStep: 'UNSUPPORTED_CHALLENGE' };
  }

  private renew(tokens: StoredTokens): Promise<StoredTokens> {
    this.renewal ??= this.refresh(tokens).finally(() => {
      this.renewal = null;
    });
    return this.renewal;
  }

  private async refresh(tokens: StoredTokens): Promise<StoredTokens> {
    try {
      const answer = await callUserPool<InitiateAuthAnswer>('InitiateAuth', {
        AuthFlow: 'REFRESH_TOKEN_AUTH',
        ClientId: identity.userPoolClientId,
        AuthParameters: { REFRESH_TOKEN: tokens.refreshToken },
      });
      if (!answer.AuthenticationResult) throw new IdentityError('NotAuthorizedException', 'Renewal gave no tokens');
      const renewed = storeResult(tokens.username, answer.AuthenticationResult, tokens.hostedSignIn, tokens);
      authChannel.announce('tokenRefresh');
      return renewed;
    } catch (error) {
      // Only an unreachable pool keeps the tokens; any refusal ends the session.
      if (!(error instanceof IdentityError && error.name === networkFailure)) tokenStore.clear();
      throw error;
    }
  }

  private async completeRedirectSignIn(query: URLSearchParams, pending: { state: string; codeVerifier: string; redirectUri: string }): Promise<void> {
    redirectStore.clear();
    if (query.has('error') || query.get('state') !== pending.state) return;
    const response = await fetch(`${identity.hostedDomain}/oauth2/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        grant_type: 'authorization_code',
        client_id: identity.userPoolClientId,
        code: query.get('code') ?? '',
        redirect_uri: pending.redirectUri,
        code_verifier: pending.codeVerifier,
      }),
    });
    if (!response.ok) throw new IdentityError('OAuthSignInException', `Token exchange failed with ${response.status}`);
    const answer = (await response.json()) as { id_token: string; access_token: string; refresh_token: string };
    const username = String(decodeJwt(answer.access_token).username ?? decodeJwt(answer.id_token)['cognito:username'] ?? '');
    storeResult(username, { IdToken: answer.id_token, AccessToken: answer.access_token, RefreshToken: answer.refresh_token }, true);
    // The code is spent: leave no trace of it in the address or the history.
    window.history.replaceState(window.history.state, '', window.location.pathname);
    this.spentHostedSignInCode = true;
    authChannel.announce('signedIn');
  }
}

export const identityClient = new IdentityClient();
