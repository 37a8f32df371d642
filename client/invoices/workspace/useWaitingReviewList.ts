import { onBeforeUnmount, ref, watch, type Ref } from 'vue';
import { createKeySetPager } from '../../core/components/pagination/keySetPager';
import { fetchWaitingReview } from '../invoiceService';
import type { ReceivedInvoice } from '../model/receivedInvoice';

export const pageSize = 30;
export const refreshIntervalMs = 10_000;

/** The user is looking: the page is shown and the window has the focus. */
export const isWatched = () => document.visibilityState === 'visible' && document.hasFocus();

/**
 * The selected unit's waiting-review list, one page of 30 at a time. Each request aborts the one
 * before, so one list never has two requests running; the timer asks only while the user looks.
 */
export function useWaitingReviewList(businessUnitId: Ref<string | null | undefined>) {
  const pager = createKeySetPager<ReceivedInvoice>((query, signal) => fetchWaitingReview(businessUnitId.value!, query as { limit: number }, signal), pageSize);
  // One object per unit: the pager starts a new list (and forgets its cursors) when it changes.
  const unitParams = ref<Record<string, unknown>>({});
  let running: AbortController | null = null;
  let timer: ReturnType<typeof setInterval> | undefined;

  function cleanupCurrentRequest(): void {
    running?.abort();
    running = null;
  }

  async function load(page: number): Promise<void> {
    if (!businessUnitId.value) return;
    cleanupCurrentRequest();
    const controller = new AbortController();
    running = controller;
    await pager.load({ page, itemsPerPage: pageSize }, unitParams.value, controller.signal);
    if (running === controller) running = null;
  }

  const refreshInvoices = () => load(pager.state.currentPage);
  const goToPage = (page: number) => load(page);

  function stopRefreshInterval(): void {
    clearInterval(timer);
    timer = undefined;
  }

  function startRefreshInterval(): void {
    stopRefreshInterval();
    timer = setInterval(() => {
      if (isWatched()) void refreshInvoices();
    }, refreshIntervalMs);
  }

  watch(
    businessUnitId,
    (unit) => {
      cleanupCurrentRequest();
      if (!unit) {
        stopRefreshInterval();
        pager.reset();
        return;
      }
      unitParams.value = {};
      startRefreshInterval();
      void load(1);
    },
    { immediate: true },
  );

  onBeforeUnmount(() => {
    stopRefreshInterval();
    cleanupCurrentRequest();
  });

  return {
    items: pager.pageItems,
    state: pager.state,
    hasNextPage: pager.hasNextPage,
    refreshInvoices,
    goToPage,
    startRefreshInterval,
    cleanupCurrentRequest,
  };
}
