import { useSnackbar, type SnackbarEntry } from '../core/snackbar/useSnackbar';

/**
 * Lists the entries shown after the call, in order: the shared list cannot be emptied from
 * outside, and entries of earlier tests may still be on screen or leave it meanwhile.
 */
export function snackbarsShownFromNow(): () => readonly SnackbarEntry[] {
  const { snackbars } = useSnackbar();
  const earlier = new Set<SnackbarEntry>(snackbars);
  return () => snackbars.filter((entry) => !earlier.has(entry));
}
