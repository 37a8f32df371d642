import { isApiRefusal } from '../api/apiError';
import { IdentityError } from '../identity/identityError';

/** The catalogue key shown for a failed password sign-in. */
export function signInErrorKey(error: unknown): string {
  return error instanceof IdentityError && error.name === 'NotAuthorizedException'
    ? 'views.login.incorrect_username_password'
    : 'views.login.sign_in_error';
}

/** The catalogue key shown when the company sign-on cannot start. */
export function providerSignInErrorKey(error: unknown): string {
  return isApiRefusal(error, 403) ? 'views.login.sso_no_provider' : 'views.login.sso_error';
}

/** Whether the sign-in page was reached from a refused hosted sign-in. */
export function cameBackWithSignOnError(query: Record<string, unknown>): boolean {
  const redirect = typeof query.redirect === 'string' ? query.redirect : '';
  return query.error_description !== undefined || redirect.includes('error_description');
}
