/** A refusal of the user pool, named as the pool names it (`NotAuthorizedException`, ...). */
export class IdentityError extends Error {
  constructor(
    override readonly name: string,
    message: string,
  ) {
    super(message);
  }
}

/** Nobody is signed in: callers treat it as signed out, not as a failure. */
export const noSignedInUser = 'UserUnAuthenticatedException';
/** The pool could not be reached: stored tokens are kept for the next attempt. */
export const networkFailure = 'NetworkError';

export function isNoSignedInUser(error: unknown): boolean {
  return error instanceof IdentityError && error.name === noSignedInUser;
}
