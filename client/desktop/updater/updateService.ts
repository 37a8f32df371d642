import { reactive } from 'vue';
import { logger } from '../../core/logger';
import { platform } from '../platform';
import type { UpdateDescriptor } from '../platformInterface';

export const hourlyCheckMs = 3_600_000;

export type CheckMode = 'foreground' | 'background';

export interface UpdateState {
  availableUpdate: UpdateDescriptor | null;
  dialogState: { isOpen: boolean; updateVersion: string; isUpdating: boolean; errorUpdating: boolean };
  snackbarState: { isVisible: boolean; updateVersion: string };
  checkInterval: ReturnType<typeof setInterval> | null;
}

export function createUpdateService() {
  const state = reactive<UpdateState>({
    availableUpdate: null,
    dialogState: { isOpen: false, updateVersion: '', isUpdating: false, errorUpdating: false },
    snackbarState: { isVisible: false, updateVersion: '' },
    checkInterval: null,
  });

  function showSnackbar(version: string): void {
    state.snackbarState.isVisible = true;
    state.snackbarState.updateVersion = version;
  }

  function openDialog(): void {
    if (!state.availableUpdate) return;
    state.dialogState.isOpen = true;
    state.dialogState.updateVersion = state.availableUpdate.version;
    state.dialogState.isUpdating = false;
    state.dialogState.errorUpdating = false;
    state.snackbarState.isVisible = false;
  }

  function closeDialog(): void {
    state.dialogState.isOpen = false;
    state.dialogState.updateVersion = '';
    state.dialogState.isUpdating = false;
    if (state.availableUpdate) showSnackbar(state.availableUpdate.version);
  }

  async function check(mode: CheckMode): Promise<boolean> {
    try {
      const update = await platform.checkForUpdate();
      if (!update) return false;
      state.availableUpdate = update;
      if (mode === 'background') showSnackbar(update.version);
      else openDialog();
      return true;
    } catch (error) {
      logger.error({ error }, 'Update check failed');
      return false;
    }
  }

  async function start(): Promise<void> {
    try {
      await check('foreground');
      stop();
      state.checkInterval = setInterval(() => void check('background'), hourlyCheckMs);
    } catch (error) {
      logger.error({ error }, 'Failed to initialize updater service:');
    }
  }

  function stop(): void {
    if (state.checkInterval !== null) clearInterval(state.checkInterval);
    state.checkInterval = null;
  }

  async function updateNow(): Promise<void> {
    const update = state.availableUpdate;
    if (!update) return;
    state.dialogState.isUpdating = true;
    state.dialogState.errorUpdating = false;
    state.snackbarState.isVisible = false;
    try {
      await platform.downloadAndInstall(update.rid, () => undefined);
      await platform.relaunch();
    } catch (error) {
      logger.error({ error }, 'Update failed:');
      state.dialogState.isUpdating = false;
      state.dialogState.errorUpdating = true;
    }
  }

  return { state, start, stop, check, openDialog, closeDialog, updateNow };
}

export type UpdateService = ReturnType<typeof createUpdateService>;

export const updateService = createUpdateService();
