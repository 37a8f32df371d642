export type JwtPayload = Record<string, unknown> & { exp?: number; iat?: number };

/** Reads a token's claims; the signature is the service's business, not the client's. */
export function decodeJwt(token: string): JwtPayload {
  const part = token.split('.')[1];
  if (!part) throw new Error('Malformed token');
  const base64 = part.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(part.length / 4) * 4, '=');
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  return JSON.parse(new TextDecoder().decode(bytes)) as JwtPayload;
}

/** Expired when the pool's clock (ours plus the drift seen at sign-in) is within 5 s of `exp`. */
export function isTokenExpired(payload: JwtPayload, clockDriftMs: number, now = Date.now()): boolean {
  const expiresAt = (payload.exp ?? 0) * 1000;
  return now + clockDriftMs + 5000 > expiresAt;
}
