import { computed, ref, shallowRef, watch } from 'vue';
import { logger } from '../core/logger';
import { showSnackbarMessage } from '../core/snackbar/useSnackbar';
import { buildDownload, offerDownload, sendDocuments, type SendJob } from './documentJobs';
import { pageListProblem, rangeList, sentDocumentName, type DocumentPrefix } from './pageList';
import {
  addRange, deleteLastRange, deleteRangeAt, endRange, fixedRanges, isCuttable, startRange, withFrom, type RangeInput,
} from './ranges';
import { openSourcePdf, readBytes, type SourcePdf } from './sourcePdf';

export type SplittingTab = 'range' | 'extract';
export type RangeMode = 'custom' | 'fixed';
/** What the business-unit dialog will send: one row of the ranges in force, all of them, or the extract list. */
export type SendTarget = { range: number } | 'all' | 'extract';

/** Hands one cut-out document to the submission, for the chosen business unit. */
export type Submit = (file: File, businessUnitId: string) => Promise<void>;

/** The splitting page's state and what its buttons and keys do; the page and its parts only show it. */
export function useDocumentSplitting(submit: Submit) {
  const file = shallowRef<File | null>(null);
  const pageCount = ref(0);
  const currentPage = ref(1);
  const busy = ref(false);
  const customRanges = ref<RangeInput[]>([]);
  const fixedRangeList = ref<RangeInput[]>([]);
  const tab = ref<SplittingTab>('range');
  const rangeMode = ref<RangeMode>('custom');
  const pagesPerDocument = ref<number | null>(1);
  const extractText = ref('');
  const sendTarget = ref<SendTarget | null>(null);
  const businessUnitDialogOpen = ref(false);
  const completionDialogOpen = ref(false);
  const shortcutsCollapsed = ref(false);
  // Parsed once per file, on first need; every save and send cuts from it.
  let source: Promise<SourcePdf> | null = null;

  const rangesInForce = computed(() => (rangeMode.value === 'custom' ? customRanges.value : fixedRangeList.value));
  const pagesPerDocumentValid = computed(() => {
    const size = pagesPerDocument.value;
    return size !== null && Number.isInteger(size) && size >= 1 && size <= pageCount.value;
  });
  const rangeFormValid = computed(
    () => rangesInForce.value.every((range) => isCuttable(range, pageCount.value)) && (rangeMode.value === 'custom' || pagesPerDocumentValid.value),
  );
  const canDoAll = computed(() => !busy.value && rangesInForce.value.length > 0 && rangeFormValid.value);
  const extractProblem = computed(() => pageListProblem(extractText.value, pageCount.value));
  const canExtract = computed(() => !busy.value && extractText.value.trim() !== '' && extractProblem.value === null);

  function sourcePdf(): Promise<SourcePdf> {
    const loaded = file.value;
    if (!loaded) return Promise.reject(new Error('No file is loaded'));
    source ??= readBytes(loaded).then(openSourcePdf);
    return source;
  }

  function load(files: readonly File[]): void {
    if (files.length === 0) return;
    file.value = files[0];
    source = null;
    pageCount.value = 0;
    currentPage.value = 1;
    customRanges.value = [{ from: 1, to: 1 }];
  }

  /** The preview has shown the first page: the document is parsed for cutting while the user reads. */
  function setPageCount(count: number): void {
    pageCount.value = count;
    sourcePdf().catch(() => undefined);
  }

  function reset(): void {
    file.value = null;
    source = null;
    pageCount.value = 0;
    currentPage.value = 1;
    customRanges.value = [];
    fixedRangeList.value = [];
    busy.value = false;
    tab.value = 'range';
    extractText.value = '';
    pagesPerDocument.value = 1;
    sendTarget.value = null;
    businessUnitDialogOpen.value = false;
    completionDialogOpen.value = false;
  }

  watch([rangeMode, pagesPerDocument, pageCount], ([mode, size, count]) => {
    if (mode === 'fixed' && size && count) fixedRangeList.value = fixedRanges(count, size);
  });

  // The keys and the viewer's buttons always work on the custom ranges, also while fixed mode is shown.
  const onAddRange = () => (customRanges.value = addRange(customRanges.value, currentPage.value));
  const onStartRange = (page: number) => (customRanges.value = startRange(customRanges.value, page));
  const onEndRange = (page: number) => (customRanges.value = endRange(customRanges.value, page));
  const onDeleteLastRange = () => (customRanges.value = deleteLastRange(customRanges.value));

  function replaceInForce(next: RangeInput[]): void {
    if (rangeMode.value === 'custom') customRanges.value = next;
    else fixedRangeList.value = next;
  }

  const deleteRange = (index: number) => replaceInForce(deleteRangeAt(rangesInForce.value, index));

  function editRange(index: number, end: 'from' | 'to', value: number | null): void {
    const next = [...rangesInForce.value];
    next[index] = end === 'from' ? withFrom(next[index], value) : { ...next[index], to: value };
    replaceInForce(next);
  }

  const listOf = (range: RangeInput) => rangeList({ from: range.from ?? 0, to: range.to ?? 0 });

  async function save(lists: string[], prefix: DocumentPrefix): Promise<void> {
    const loaded = file.value;
    try {
      if (!loaded) throw new Error('No file is loaded');
      offerDownload(await buildDownload(await sourcePdf(), lists, prefix, loaded.name));
      showSnackbarMessage('modules.document_splitting.success', 'success', 3000, true);
    } catch (error) {
      logger.error({ error, file_name: loaded?.name }, 'Error processing PDF ranges');
      showSnackbarMessage('modules.document_splitting.error', 'error', 3000, true);
    }
  }

  async function whileBusy(work: () => Promise<void>): Promise<void> {
    busy.value = true;
    try {
      await work();
    } finally {
      busy.value = false;
    }
  }

  // A row's own save leaves the others usable, so it does not set busy.
  const saveRange = (index: number) => save([listOf(rangesInForce.value[index])], 'split');
  const saveAll = () => whileBusy(() => save(rangesInForce.value.map(listOf), 'split'));
  const extract = () => whileBusy(() => save([extractText.value], 'extracted'));

  function askToSend(target: SendTarget): void {
    sendTarget.value = target;
    businessUnitDialogOpen.value = true;
  }

  function jobsOf(target: SendTarget, fileName: string): SendJob[] {
    if (target === 'extract') return [{ list: extractText.value, name: sentDocumentName('extracted', extractText.value, fileName) }];
    const ranges = target === 'all' ? rangesInForce.value : [rangesInForce.value[target.range]];
    return ranges.map(listOf).map((list) => ({ list, name: sentDocumentName('split', list, fileName) }));
  }

  async function send(target: SendTarget, businessUnitId: string, fileName: string): Promise<void> {
    const jobs = jobsOf(target, fileName);
    try {
      await sendDocuments(await sourcePdf(), jobs, (document) => submit(document, businessUnitId));
      showSnackbarMessage('modules.document_splitting.processing_success', 'success', 3000, true);
      completionDialogOpen.value = true;
    } catch (error) {
      logger.error({ error, file_name: fileName, business_unit_id: businessUnitId }, 'Error processing PDF ranges');
      showSnackbarMessage('modules.document_splitting.processing_error', 'error', 3000, true);
    }
  }

  /** The business-unit dialog answered: a unit's id, or null when it was cancelled. */
  async function onBusinessUnitChosen(businessUnitId: string | null): Promise<void> {
    businessUnitDialogOpen.value = false;
    const target = sendTarget.value;
    const loaded = file.value;
    if (!businessUnitId || !loaded || !target) {
      sendTarget.value = null;
      return;
    }
    try {
      await whileBusy(() => send(target, businessUnitId, loaded.name));
    } finally {
      sendTarget.value = null;
    }
  }

  function continueWorking(): void {
    completionDialogOpen.value = false;
  }

  return {
    file, pageCount, currentPage, busy, customRanges, tab, rangeMode, pagesPerDocument, extractText, sendTarget,
    businessUnitDialogOpen, completionDialogOpen, shortcutsCollapsed,
    rangesInForce, pagesPerDocumentValid, canDoAll, extractProblem, canExtract,
    load, setPageCount, reset, onAddRange, onStartRange, onEndRange, onDeleteLastRange, deleteRange, editRange,
    saveRange, saveAll, extract, askToSend, onBusinessUnitChosen, continueWorking,
  };
}

export type DocumentSplitting = ReturnType<typeof useDocumentSplitting>;
