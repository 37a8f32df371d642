import { serviceApi } from '../api/serviceApi';

export interface SignUpRequest {
  vat_id: string;
  email: string;
  password: string;
  locale: string;
}

/** Creates the account and its tenant; the answer names the new user for the activation link. */
export const signUp = (request: SignUpRequest) => serviceApi.post<{ aggregate_id: string }>('/users/sign-up', request);

export const confirmSignUp = (username: string, confirmationCode: string) =>
  serviceApi.post<unknown>('users/confirm-sign-up', { username, confirmation_code: confirmationCode });
