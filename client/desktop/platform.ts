import { buildSettings } from '../core/config/settings';

/** What the desktop host injects into the page before any of the page's own scripts run. */
export interface HostBridge {
  platform: string;
  ready: Promise<void>;
  /** Function-valued arguments become progress channels of the call; a refusal rejects with the host's text. */
  invoke<T = unknown>(operation: string, args?: Record<string, unknown>): Promise<T>;
}

declare global {
  interface Window {
    __KORVEL_HOST__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | null {
  return typeof window !== 'undefined' ? (window.__KORVEL_HOST__ ?? null) : null;
}

/** Asked afresh at each use: the host's bridge is either in the page from the start or never. */
export function isDesktop(): boolean {
  return hostBridge() !== null;
}

export function isWeb(): boolean {
  return !isDesktop();
}

/** The platform word reported in logs and request headers. */
export function platformWord(): string {
  const bridge = hostBridge();
  return bridge ? bridge.platform || buildSettings.desktopPlatform : 'web';
}
