import { appVersion } from '../core/config/runtimeConfig';
import { logger } from '../core/logger';
import { createMachineIdentity } from './machineIdentity';
import type { Platform } from './platformInterface';

export const machineIdStorageKey = 'korvel_machine_id';

function storedMachineId(): string {
  try {
    const stored = localStorage.getItem(machineIdStorageKey);
    if (stored) return stored;
    const fresh = crypto.randomUUID();
    localStorage.setItem(machineIdStorageKey, fresh);
    return fresh;
  } catch (error) {
    logger.error({ error }, 'Failed to handle web machine ID');
    return crypto.randomUUID();
  }
}

/** The client in an ordinary browser: no host, no updates, its own machine id in local storage. */
export function createBrowserPlatform(): Platform {
  return {
    isDesktop: false,
    platformWord: 'web',
    openExternal(url) {
      window.open(url, '_blank', 'noopener');
      return Promise.resolve();
    },
    machineId: createMachineIdentity(() => Promise.resolve(storedMachineId())),
    appVersion: () => Promise.resolve(appVersion),
    checkForUpdate: () => Promise.resolve(null),
    downloadAndInstall: () => Promise.reject(new Error('Updates are only installed by the desktop application')),
    relaunch: () => Promise.reject(new Error('Only the desktop application can relaunch')),
    folders: null,
    chooseFolder: () => Promise.reject(new Error('Only the desktop application can choose a folder')),
  };
}
