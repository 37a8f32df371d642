import { buildSettings } from '../core/config/settings';

declare global {
  interface Window {
    /** Injected by the desktop host before any script of the page runs. */
    __KORVEL_HOST__?: unknown;
  }
}

/** Asked afresh at each use: the host's bridge is either in the page from the start or never. */
export function isDesktop(): boolean {
  return typeof window !== 'undefined' && window.__KORVEL_HOST__ !== undefined;
}

export function isWeb(): boolean {
  return !isDesktop();
}

/** The platform word reported in logs and request headers. */
export function platformWord(): string {
  return isDesktop() ? buildSettings.desktopPlatform : 'web';
}
