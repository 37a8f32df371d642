import { buildSettings } from '../config/settings';

export interface StoredTokens {
  username: string;
  idToken: string;
  accessToken: string;
  refreshToken: string;
  /** The pool's clock minus ours, measured when the tokens were issued. */
  clockDriftMs: number;
  /** The session came through the hosted sign-in pages, so sign-out goes through them too. */
  hostedSignIn: boolean;
}

export interface PendingChallenge {
  username: string;
  challengeName: string;
  session: string;
  expiresAt: number;
}

export const challengeLifetimeMs = 3 * 60 * 1000;

const prefix = `korvel.identity.${buildSettings.identity.userPoolClientId}`;
const tokensKey = `${prefix}.tokens`;
const challengeKey = `${prefix}.challenge`;
const redirectKey = `${prefix}.redirect`;

function read<T>(storage: Storage, key: string): T | null {
  try {
    const raw = storage.getItem(key);
    return raw ? (JSON.parse(raw) as T) : null;
  } catch {
    return null;
  }
}

export const tokenStore = {
  load: (): StoredTokens | null => read<StoredTokens>(localStorage, tokensKey),
  save: (tokens: StoredTokens): void => localStorage.setItem(tokensKey, JSON.stringify(tokens)),
  clear: (): void => localStorage.removeItem(tokensKey),
};

/** The new-password challenge lives in session storage, and only for three minutes. */
export const challengeStore = {
  load(now = Date.now()): PendingChallenge | null {
    const challenge = read<PendingChallenge>(sessionStorage, challengeKey);
    if (challenge && challenge.expiresAt > now) return challenge;
    sessionStorage.removeItem(challengeKey);
    return null;
  },
  save: (challenge: Omit<PendingChallenge, 'expiresAt'>, now = Date.now()): void =>
    sessionStorage.setItem(challengeKey, JSON.stringify({ ...challenge, expiresAt: now + challengeLifetimeMs })),
  clear: (): void => sessionStorage.removeItem(challengeKey),
};

/** What a hosted sign-in must find again when the pool sends the page back. */
export interface RedirectState {
  state: string;
  codeVerifier: string;
  redirectUri: string;
}

export const redirectStore = {
  load: (): RedirectState | null => read<RedirectState>(localStorage, redirectKey),
  save: (value: RedirectState): void => localStorage.setItem(redirectKey, JSON.stringify(value)),
  clear: (): void => localStorage.removeItem(redirectKey),
};
