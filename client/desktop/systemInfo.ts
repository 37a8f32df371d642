import { appVersion } from '../core/config/runtimeConfig';
import { isDesktop, platformWord } from './platform';
import { readAppVersion } from './hostOperations';

export interface SystemInfo {
  platform: string;
  version: string;
  userAgent: string;
}

export async function getSystemInfo(): Promise<SystemInfo> {
  let version = isDesktop() ? 'unknown' : appVersion;
  if (isDesktop()) {
    try {
      version = await readAppVersion();
    } catch (error) {
      console.warn('Failed to get app version:', error);
    }
  }
  return { platform: platformWord(), version, userAgent: navigator.userAgent };
}
