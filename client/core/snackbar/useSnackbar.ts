import { reactive, readonly } from 'vue';

export type SnackbarColor = 'success' | 'error' | 'warning' | 'info' | 'primary';

export interface SnackbarEntry {
  show: boolean;
  translate: boolean;
  message: string;
  color: SnackbarColor | string;
  isUploadSnackbar: boolean;
  timeout: number;
  createdTimestamp: number;
}

export const defaultSnackbarTimeout = 3000;

const snackbars = reactive<SnackbarEntry[]>([]);

/** Removes every entry whose own lifetime is over, not just the one whose timer fired. */
function sweep(): void {
  const now = Date.now();
  for (let i = snackbars.length - 1; i >= 0; i--) {
    if (now - snackbars[i].createdTimestamp >= snackbars[i].timeout) snackbars.splice(i, 1);
  }
}

export function showSnackbarMessage(
  message: string,
  color: SnackbarColor | string,
  timeout?: number,
  translate?: unknown,
  isUploadSnackbar = false,
): void {
  const lifetime = timeout || defaultSnackbarTimeout;
  snackbars.push({
    show: true,
    translate: Boolean(translate),
    message,
    color,
    isUploadSnackbar,
    timeout: lifetime,
    createdTimestamp: Date.now(),
  });
  setTimeout(sweep, lifetime);
}

/**
 * How far entry `index` sits from its corner, so that entries shown together stack instead of
 * covering each other; an upload entry keeps 100 px more distance.
 */
export function snackbarMargins(index: number, entry: Pick<SnackbarEntry, 'isUploadSnackbar'>) {
  return { offset: 8 + 60 * index + (entry.isUploadSnackbar ? 100 : 0), right: 8 };
}

export function useSnackbar() {
  return { snackbars: readonly(snackbars), showSnackbarMessage };
}
