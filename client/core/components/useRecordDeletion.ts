import { ref, type Ref } from 'vue';
import { logger } from '../logger';
import { showSnackbarMessage } from '../snackbar/useSnackbar';

export interface DeletionTexts {
  /** Catalogue keys of the snackbar after the attempt. */
  success: string;
  failure: string;
  /** The log record's message when the service refuses. */
  log: string;
}

/** The record a list page is asked to delete, and the confirmed deletion; the dialog closes either way. */
export function useRecordDeletion<R extends { aggregate_id: string }>(remove: (record: R) => Promise<void>, texts: DeletionTexts) {
  const target = ref(null) as Ref<R | null>;
  const busy = ref(false);

  async function confirm(): Promise<void> {
    const record = target.value;
    if (!record) return;
    busy.value = true;
    try {
      await remove(record);
      showSnackbarMessage(texts.success, 'success', 5000, true);
    } catch (error) {
      logger.error({ error, aggregate_id: record.aggregate_id }, texts.log);
      showSnackbarMessage(texts.failure, 'error', 5000, true);
    } finally {
      busy.value = false;
      target.value = null;
    }
  }

  return { target, busy, confirm };
}
