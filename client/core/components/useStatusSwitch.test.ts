import { describe, expect, it } from 'vitest';
import { useSnackbar } from '../snackbar/useSnackbar';
import { useStatusSwitch } from './useStatusSwitch';

interface Row {
  aggregate_id: string;
  active: boolean;
}

const texts = {
  done: { deactivated: 'row.deactivated', activated: 'row.activated', color: 'success' as const, timeout: 5000 },
  failure: { key: 'row.update_error', timeout: 5000 },
  log: 'Changing a row failed',
};
const lastSnackbar = () => useSnackbar().snackbars.at(-1);

describe('a status switch of a list page', () => {
  it.each([
    { before: true, fails: false, message: 'row.deactivated', color: 'success' },
    { before: false, fails: false, message: 'row.activated', color: 'success' },
    { before: true, fails: true, message: 'row.update_error', color: 'error' },
  ])('a row that was active: $before, the service failing: $fails → $message', async ({ before, fails, message, color }) => {
    const row: Row = { aggregate_id: 'r1', active: before };
    // As the stores do: the list gets a new entry, the clicked one keeps its old status.
    const status = useStatusSwitch(async () => {
      if (fails) throw new Error('refused');
    }, texts);
    await status.toggle(row);
    expect(lastSnackbar()).toMatchObject({ message, color });
    expect(status.isBusy(row)).toBe(false);
  });

  it('takes no second click while the service is still changing the row', async () => {
    let finish = () => {};
    let calls = 0;
    const status = useStatusSwitch(() => {
      calls += 1;
      return new Promise<void>((resolve) => (finish = resolve));
    }, texts);
    const row: Row = { aggregate_id: 'r2', active: true };
    const first = status.toggle(row);
    expect(status.isBusy(row)).toBe(true);
    await status.toggle(row);
    expect(calls).toBe(1);
    finish();
    await first;
    expect(status.isBusy(row)).toBe(false);
  });
});
