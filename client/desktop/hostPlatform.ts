import { buildSettings } from '../core/config/settings';
import type { HostBridge } from './hostBridge';
import { createHostFolders } from './hostFolders';
import { createMachineIdentity } from './machineIdentity';
import type { Platform, UpdateDescriptor } from './platformInterface';

async function hostMachineId(bridge: HostBridge): Promise<string> {
  let answer: { id?: string } | undefined;
  try {
    answer = await bridge.invoke<{ id?: string }>('getMachineUid', {});
  } catch (error) {
    throw new Error(`Failed to get machine ID: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (!answer?.id) throw new Error('Failed to get machine ID: No ID returned');
  return answer.id;
}

/** The client inside the desktop host: every operation goes over the host's bridge. */
export function createHostPlatform(bridge: HostBridge): Platform {
  return {
    isDesktop: true,
    platformWord: bridge.platform || buildSettings.desktopPlatform,
    openExternal: (url) => bridge.invoke<void>('openExternal', { path: url }),
    machineId: createMachineIdentity(() => hostMachineId(bridge)),
    async appVersion() {
      try {
        return await bridge.invoke<string>('readAppVersion', {});
      } catch (error) {
        console.warn('Failed to get app version:', error);
        return 'unknown';
      }
    },
    checkForUpdate: () => bridge.invoke<UpdateDescriptor | null>('checkForUpdate', {}),
    downloadAndInstall: (rid, onEvent) => bridge.invoke<void>('downloadAndInstall', { rid, onEvent }),
    relaunch: () => bridge.invoke<void>('relaunchHost', {}),
    folders: createHostFolders(bridge),
    async chooseFolder(title) {
      const chosen = await bridge.invoke<string | null>('openDialog', { directory: true, multiple: false, title });
      return chosen || null;
    },
  };
}
