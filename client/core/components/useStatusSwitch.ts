import { ref } from 'vue';
import { logger } from '../logger';
import { showSnackbarMessage, type SnackbarColor } from '../snackbar/useSnackbar';

export interface StatusSwitchTexts {
  /** The snackbar after a change, by the status the record had before it; none where the list shows nothing. */
  done?: { deactivated: string; activated: string; color: SnackbarColor; timeout: number };
  failure: { key: string; timeout: number };
  /** The log record's message when the service refuses. */
  log: string;
}

/**
 * The status switches of a list page: a switch is busy (and takes no second click) while the
 * service changes its record; the snackbar tells how it went.
 */
export function useStatusSwitch<R extends { aggregate_id: string; active: boolean }>(change: (record: R) => Promise<void>, texts: StatusSwitchTexts) {
  const busy = ref(new Set<string>());

  async function toggle(record: R): Promise<void> {
    const id = record.aggregate_id;
    if (busy.value.has(id)) return;
    const wasActive = record.active;
    busy.value.add(id);
    try {
      await change(record);
      if (texts.done) showSnackbarMessage(wasActive ? texts.done.deactivated : texts.done.activated, texts.done.color, texts.done.timeout, true);
    } catch (error) {
      logger.error({ error, aggregate_id: id }, texts.log);
      showSnackbarMessage(texts.failure.key, 'error', texts.failure.timeout, true);
    } finally {
      busy.value.delete(id);
    }
  }

  return { isBusy: (record: R) => busy.value.has(record.aggregate_id), toggle };
}
