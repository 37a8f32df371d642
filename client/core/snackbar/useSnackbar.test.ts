import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { snackbarMargins, useSnackbar } from './useSnackbar';

const { snackbars, showSnackbarMessage } = useSnackbar();

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.runAllTimers();
  vi.useRealTimers();
});

describe('showSnackbarMessage', () => {
  it('shows an untranslated message for 3 s when given no timeout, or a timeout of 0', () => {
    showSnackbarMessage('x', 'error');
    showSnackbarMessage('y', 'error', 0);
    expect(snackbars.map((s) => [s.message, s.color, s.translate, s.timeout, s.isUploadSnackbar])).toEqual([
      ['x', 'error', false, 3000, false],
      ['y', 'error', false, 3000, false],
    ]);
    vi.advanceTimersByTime(2999);
    expect(snackbars).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(snackbars).toHaveLength(0);
  });

  it('translates only when asked with a truthy value', () => {
    showSnackbarMessage('general_messages.save', 'success', 4000, 1);
    showSnackbarMessage('plain', 'info', 4000, '');
    expect(snackbars.map((s) => s.translate)).toEqual([true, false]);
  });

  it('keeps entries whose own lifetime is not over when another entry is swept', () => {
    showSnackbarMessage('long', 'info', 5000);
    vi.advanceTimersByTime(1000);
    showSnackbarMessage('short', 'info', 1000);
    vi.advanceTimersByTime(1000);
    expect(snackbars.map((s) => s.message)).toEqual(['long']);
    vi.advanceTimersByTime(3000);
    expect(snackbars).toHaveLength(0);
  });
});

describe('snackbarMargins', () => {
  it.each([
    [0, false, 8],
    [1, false, 68],
    [2, false, 128],
    [1, true, 168],
  ])('entry %i (upload %s) sits %i px from its corner, 8 px from the right', (index, isUploadSnackbar, offset) => {
    expect(snackbarMargins(index, { isUploadSnackbar })).toEqual({ offset, right: 8 });
  });
});
