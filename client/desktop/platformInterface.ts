import type { Environment } from '../core/platform/environment';
import type { HostFolders } from './hostFolders';

export interface UpdateDescriptor {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson?: unknown;
}

export type UpdateEvent = { event: 'Started' | 'Progress' | 'Finished'; data?: Record<string, number> };

/**
 * Everything the desktop host provides, with what a plain browser does instead, so that the
 * whole client runs in a browser too. Inside the host every call may be refused by the window's
 * permission set.
 */
export interface Platform extends Environment {
  /** The update the feed offers, or null when this version is the newest (always null in a browser). */
  checkForUpdate(): Promise<UpdateDescriptor | null>;
  downloadAndInstall(rid: number, onEvent: (event: UpdateEvent) => void): Promise<void>;
  relaunch(): Promise<void>;
  /** The folder export's file operations; a browser has none and hands files to its downloads instead. */
  readonly folders: HostFolders | null;
  /** The folder the user picks in the system's dialog, or null when cancelled (desktop only). */
  chooseFolder(title: string): Promise<string | null>;
}
