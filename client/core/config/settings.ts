/** The settings of the build, taken from `config/<profile>.json` when the client is built. */
export interface BuildSettings {
  profile: string;
  serviceApiOrigin: string;
  webOrigin: string;
  desktopOrigin: string;
  identity: {
    region: string;
    userPoolId: string;
    userPoolClientId: string;
    userPoolEndpoint: string;
    hostedDomain: string;
    identityProvider: string;
    scopes: string[];
    redirectSignInPath: string;
    redirectSignOutPath: string;
  };
  crashReports: { dsn: string; environment: string };
  updater: { manifestUrl: string; publicKey: string };
  desktopPlatform: string;
  stage: Stage;
  support: { telephone: string; email: string; caption: string };
  links: Record<'userGuide' | 'releaseNotes' | 'terms' | 'privacy' | 'contact' | 'product' | 'installer' | 'billingErp', string>;
  inboundMailDomains: { service: string; minimax: string };
  pdfWorker: string;
}

export type Stage = 'development' | 'staging' | 'production';

export const buildSettings: Readonly<BuildSettings> = Object.freeze(__KORVEL_SETTINGS__);
