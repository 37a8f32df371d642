import { createBrowserPlatform } from './browserPlatform';
import { hostBridge } from './hostBridge';
import { createHostPlatform } from './hostPlatform';
import type { Platform } from './platformInterface';

function choosePlatform(): Platform {
  const bridge = hostBridge();
  return bridge ? createHostPlatform(bridge) : createBrowserPlatform();
}

/** Chosen once, when the client starts. */
export const platform: Platform = choosePlatform();
