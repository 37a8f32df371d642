import { readFileSync } from 'node:fs';

// The addresses the tests use are the local profile's own: config/local.json is their one source.
const settings = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')) as {
  webOrigin: string;
  serviceApiOrigin: string;
  localService: { port: number };
};

export const webOrigin = settings.webOrigin;
export const webPort = Number(new URL(webOrigin).port);
export const servicePort = settings.localService.port;
export const serviceOrigin = `http://127.0.0.1:${servicePort}`;
if (new URL(settings.serviceApiOrigin).origin !== serviceOrigin) {
  throw new Error(`config/local.json: serviceApiOrigin ${settings.serviceApiOrigin} is not the local service on port ${servicePort}`);
}

/** `origin` as a pattern for addresses that start with it. */
export function originPattern(origin: string): string {
  return origin.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}
