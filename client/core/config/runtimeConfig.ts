import { buildSettings, type Stage } from './settings';

export interface RuntimeConfig {
  baseURL: string;
  timeout: number;
  /** Requests whose address contains one of these go out without a session. */
  publicEndpoints: readonly string[];
  isLocalEnvironment: boolean;
  stage: Stage;
}

export const runtimeConfig: Readonly<RuntimeConfig> = Object.freeze({
  baseURL: `${buildSettings.serviceApiOrigin}/api`,
  timeout: 30000,
  publicEndpoints: Object.freeze(['tenant/provider-login', '/users/sign-up', 'users/confirm-sign-up', '/users/validate-vat-id']),
  isLocalEnvironment: false,
  stage: buildSettings.stage,
});

/** The version of this web build; inside the host the host's own version is reported instead. */
export const appVersion = __KORVEL_VERSION__;
