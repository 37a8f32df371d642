/**
 * Every operation the client asks of the desktop host. The host grants window "main" exactly
 * these (`host/src/core/permissions/main.json`); a test keeps the two lists equal.
 */
export const hostOperations = [
  'readAppVersion',
  'getMachineUid',
  'openExternal',
  'checkForUpdate',
  'downloadAndInstall',
  'relaunchHost',
  'joinPath',
  'pathExists',
  'readDirectory',
  'downloadToFile',
  'openDialog',
] as const;

export type HostOperation = (typeof hostOperations)[number];
