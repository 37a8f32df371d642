import type { HostBridge } from './hostBridge';

export interface FolderEntry {
  name: string;
}

/** What the folder export asks of the host: look at a folder and add new files to it. */
export interface HostFolders {
  pathExists(path: string): Promise<boolean>;
  readDirectory(path: string): Promise<FolderEntry[]>;
  joinPath(...paths: string[]): Promise<string>;
  /** Writes what `url` answers into a new file; the host refuses to replace a file that exists. */
  downloadToFile(url: string, filePath: string): Promise<void>;
}

// A path or a file address reaches the host; any other address is refused here already.
// One letter before the colon is a Windows drive, not a scheme.
function checkedPath(path: string): string {
  const scheme = /^([a-z][a-z0-9+.-]+):/i.exec(path)?.[1];
  if (scheme && scheme.toLowerCase() !== 'file') throw new Error('Must be a file URL.');
  return path;
}

function downloadId(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}

export function createHostFolders(bridge: HostBridge): HostFolders {
  return {
    pathExists: async (path) => bridge.invoke<boolean>('pathExists', { path: checkedPath(path) }),
    readDirectory: async (path) => bridge.invoke<FolderEntry[]>('readDirectory', { path: checkedPath(path) }),
    joinPath: (...paths) => bridge.invoke<string>('joinPath', { paths }),
    async downloadToFile(url, filePath) {
      await bridge.invoke<null>('downloadToFile', { id: downloadId(), url, filePath, headers: {}, onProgress: () => undefined });
    },
  };
}
