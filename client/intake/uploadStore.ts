import { reactive } from 'vue';
import { defineStore } from 'pinia';
import { logger } from '../core/logger';
import { t } from '../core/i18n/catalogue';
import { showSnackbarMessage } from '../core/snackbar/useSnackbar';
import { processFile, type ProcessOptions, type SubmittingStore } from './fileProcessingService';

export interface UploadProgress {
  done: number;
  total: number;
  percentage: number;
  currentFileName: string;
  running: boolean;
  /** The progress notice is shown. */
  visible: boolean;
}

export interface UploadTarget {
  businessUnitId: string | null | undefined;
  batchSplit: boolean;
  invoiceStore: SubmittingStore;
}

/** How long the notice stays after the last file. */
export const noticeLingerMs = 2000;

/**
 * The workspace's upload: one upload at a time and one file after the other. It outlives the page
 * that started it, so the remaining files are still sent when the user moves on.
 */
export const useUploadStore = defineStore('uploadStore', () => {
  const progress = reactive<UploadProgress>({ done: 0, total: 0, percentage: 0, currentFileName: '', running: false, visible: false });
  let hideTimer: ReturnType<typeof setTimeout> | undefined;

  function resetCounts(): void {
    Object.assign(progress, { done: 0, total: 0, percentage: 0, currentFileName: '' });
  }

  /** The uploader accepted `files`: the notice comes up with fresh counts. */
  function announce(files: readonly File[]): void {
    clearTimeout(hideTimer);
    Object.assign(progress, { done: 0, total: files.length, percentage: 0, currentFileName: '', visible: true });
  }

  async function upload(files: readonly File[], target: UploadTarget, options: Omit<ProcessOptions, 'batchSplit'> = {}): Promise<void> {
    const businessUnitId = target.businessUnitId;
    if (!businessUnitId || progress.running) return;
    progress.running = true;
    const total = files.length;
    try {
      for (const [index, file] of files.entries()) {
        logger.info({ filename: file.name, size: file.size, type: file.type }, 'Starting file upload');
        progress.currentFileName = file.name;
        progress.percentage = (index / total) * 100;
        try {
          await processFile(file, businessUnitId, target.invoiceStore, { ...options, batchSplit: target.batchSplit });
          progress.done += 1;
          progress.percentage = ((index + 1) / total) * 100;
          showSnackbarMessage(t('modules.dashboard.successful_upload', { file_name: file.name }), 'success', 3000, false, true);
          logger.info({ filename: file.name }, 'Upload completed successfully');
        } catch (error) {
          showSnackbarMessage('modules.dashboard.error_uploading', 'error', 8000, true, true);
          logger.error({ filename: file.name, error: error instanceof Error ? error.message : String(error) }, 'Upload failed');
        }
      }
    } finally {
      progress.running = false;
      progress.currentFileName = '';
      hideTimer = setTimeout(() => {
        progress.visible = false;
        resetCounts();
      }, noticeLingerMs);
    }
  }

  /** The notice's close button, offered while nothing is sent. */
  function dismiss(): void {
    if (progress.running) return;
    clearTimeout(hideTimer);
    progress.visible = false;
    resetCounts();
  }

  function $reset(): void {
    dismiss();
  }

  return { progress, announce, upload, dismiss, $reset };
});
