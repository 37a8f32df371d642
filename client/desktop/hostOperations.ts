import { hostBridge } from './platform';
import { appVersion } from '../core/config/runtimeConfig';

/**
 * The host operations the client calls, each with what a plain browser does instead. Inside the
 * host every call is checked against the window's permission set and may be refused.
 */

export interface UpdateDescriptor {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson?: unknown;
}

export interface DirectoryEntry {
  name: string;
  isDirectory?: boolean;
  isFile?: boolean;
}

export type DownloadProgress = { id: number; progress: number; total: number };
export type UpdateEvent = { event: 'Started' | 'Progress' | 'Finished'; data?: Record<string, number> };

function call<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(new Error(`${operation} is only available in the desktop application`));
  return bridge.invoke<T>(operation, args);
}

/** Paths and file addresses only: anything else must never reach the file system. */
function requireFilePath(path: string): string {
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(path) && !path.toLowerCase().startsWith('file://')) throw new Error('Must be a file URL.');
  return path;
}

export const readAppVersion = (): Promise<string> => (hostBridge() ? call<string>('readAppVersion') : Promise.resolve(appVersion));

export const getMachineUid = (): Promise<{ id?: string }> => call('getMachineUid');

export function downloadToFile(url: string, filePath: string, onProgress: (progress: DownloadProgress) => void, body?: string): Promise<void> {
  const id = crypto.getRandomValues(new Uint32Array(1))[0];
  return call('downloadToFile', { id, url, filePath, headers: {}, onProgress, ...(body === undefined ? {} : { body }) });
}

export const joinPath = (paths: string[]): Promise<string> =>
  hostBridge() ? call<string>('joinPath', { paths }) : Promise.resolve(paths.join('/').replace(/\/{2,}/g, '/'));

export async function pathExists(path: string, options?: Record<string, unknown>): Promise<boolean> {
  requireFilePath(path);
  return hostBridge() ? call<boolean>('pathExists', { path, options }) : false;
}

export async function readDirectory(path: string, options?: Record<string, unknown>): Promise<DirectoryEntry[]> {
  requireFilePath(path);
  return hostBridge() ? call<DirectoryEntry[]>('readDirectory', { path, options }) : [];
}

export const openDialog = (options: { directory?: boolean; multiple?: boolean; title?: string }): Promise<string | string[] | null> =>
  hostBridge() ? call('openDialog', { options }) : Promise.resolve(null);

export function openExternal(path: string, openWith?: string): Promise<void> {
  if (!hostBridge()) {
    window.open(path, '_blank', 'noopener');
    return Promise.resolve();
  }
  return call('openExternal', { path, ...(openWith ? { with: openWith } : {}) });
}

export const checkForUpdate = (): Promise<UpdateDescriptor | null> => (hostBridge() ? call('checkForUpdate') : Promise.resolve(null));

export const downloadAndInstall = (rid: number, onEvent: (event: UpdateEvent) => void): Promise<void> =>
  call('downloadAndInstall', { rid, onEvent });

export const relaunchHost = (): Promise<void> => call('relaunchHost');

export const closeResource = (rid: number): Promise<void> => call('closeResource', { rid });
