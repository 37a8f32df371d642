import type { HostOperation } from './hostOperations';

/** What the desktop host injects into the page before any of the page's own scripts run. */
export interface HostBridge {
  platform: string;
  ready: Promise<void>;
  /** Function-valued arguments become progress channels of the call; a refusal rejects with the host's text. */
  invoke<T = unknown>(operation: HostOperation, args?: Record<string, unknown>): Promise<T>;
}

declare global {
  interface Window {
    __KORVEL_HOST__?: HostBridge;
  }
}

/** The host's bridge is either in the page from the start or never. */
export function hostBridge(): HostBridge | null {
  return typeof window !== 'undefined' ? (window.__KORVEL_HOST__ ?? null) : null;
}
