import type { Plugin } from 'vite';

interface PolicySettings {
  serviceApiOrigin: string;
  identity: { userPoolEndpoint: string; hostedDomain: string };
  crashReports: { dsn: string };
  pdfWorker: string;
}

/**
 * The content security policy of the web build, in the desktop host and in a browser alike:
 * scripts only from the client itself (none written into the page, no eval), no plugins, and
 * connections only to the addresses of the settings: the service, the user pool and the
 * crash-report intake. Styles may be written into the page: the toolkit writes its theme there
 * and the desktop host writes the stylesheets into the entry page.
 */
export function contentSecurityPolicy(settings: PolicySettings): string {
  const connections = [settings.serviceApiOrigin, settings.identity.userPoolEndpoint, settings.identity.hostedDomain, settings.crashReports.dsn];
  const workers = /^https?:/.test(settings.pdfWorker) ? [settings.pdfWorker] : [];
  const directives: Record<string, string[]> = {
    'default-src': ["'self'"],
    'script-src': ["'self'"],
    'style-src': ["'self'", "'unsafe-inline'"],
    'img-src': ["'self'", 'data:', 'blob:'],
    'font-src': ["'self'", 'data:'],
    'connect-src': ["'self'", ...originsOf(connections)],
    'worker-src': ["'self'", 'blob:', ...originsOf(workers)],
    'frame-src': ["'none'"],
    'object-src': ["'none'"],
    'base-uri': ["'self'"],
    'form-action': ["'self'", ...originsOf([settings.identity.hostedDomain])],
  };
  return Object.entries(directives)
    .map(([name, sources]) => `${name} ${sources.join(' ')}`)
    .join('; ');
}

/** Scheme, host and port only: paths, queries and the crash-report key stay out of the policy. */
function originsOf(addresses: string[]): string[] {
  return [...new Set(addresses.map((address) => new URL(address).origin))];
}

/** Writes the policy into the built entry page, before anything that could load a script. */
export function contentSecurityPolicyPlugin(settings: Record<string, unknown>): Plugin {
  const policy = contentSecurityPolicy(settings as unknown as PolicySettings);
  return {
    name: 'korvel-content-security-policy',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (html) =>
        html.replace(/<head>/, `<head>\n    <meta http-equiv="Content-Security-Policy" content="${policy}" />`),
    },
  };
}
