import { computed, reactive, shallowRef } from 'vue';
import { ApiError } from '../../api/apiError';
import { logger } from '../../logger';
import { showSnackbarMessage } from '../../snackbar/useSnackbar';

export interface KeySetAnswer<T> {
  results: T[];
  last_id: string | null;
}

export interface PageRequest {
  page: number;
  itemsPerPage: number;
}

export type QueryParams = Record<string, unknown>;
export type FetchPage<T> = (query: QueryParams, signal?: AbortSignal) => Promise<KeySetAnswer<T>>;

/**
 * Pages through a key-set list: the service only knows "the records after this id", so the pager
 * keeps the `last_id` of every page it has loaded and can go back to any of them, but forward
 * only one page past the last one it knows.
 */
export function createKeySetPager<T>(fetchPage: FetchPage<T>, pageSize: number) {
  const state = reactive({
    cursors: [] as (string | null)[],
    currentPage: 1,
    itemsPerPage: pageSize,
    itemsLength: 0,
    loading: false,
  });
  // Records stay as the service sent them: nothing in a page is edited in place.
  const pageItems = shallowRef<T[]>([]);
  let lastParams: QueryParams | undefined;

  function reset(size = state.itemsPerPage): void {
    state.cursors = [];
    pageItems.value = [];
    state.itemsLength = 0;
    state.currentPage = 1;
    state.itemsPerPage = size;
  }

  async function load(request: PageRequest, params: QueryParams, signal?: AbortSignal): Promise<T[] | undefined> {
    // A new filter is a new list: cursors of the old one would skip records of the new one.
    if (request.itemsPerPage !== state.itemsPerPage || params !== lastParams) reset(request.itemsPerPage);
    lastParams = params;
    state.loading = true;
    state.currentPage = request.page;
    const cursor = request.page > 1 ? state.cursors[request.page - 2] : undefined;
    if (request.page > 1 && !cursor) {
      state.loading = false;
      return undefined;
    }
    try {
      const answer = await fetchPage({ limit: state.itemsPerPage, ...(cursor ? { start_key: cursor } : {}), ...params }, signal);
      // The previous page ended exactly at the last record; it is the real last page.
      if (answer.results.length === 0 && request.page > 1) {
        state.cursors.splice(request.page - 1);
        return await load({ page: request.page - 1, itemsPerPage: state.itemsPerPage }, params, signal);
      }
      pageItems.value = answer.results;
      state.cursors[request.page - 1] = answer.last_id;
      state.itemsLength = state.itemsPerPage * (state.cursors.length - 1) + answer.results.length;
      state.loading = false;
      return answer.results;
    } catch (error) {
      // A newer request replaced this one and owns the busy state now.
      if (error instanceof ApiError && error.cancelled) return undefined;
      logger.error({ error }, 'Pagination error');
      showSnackbarMessage('general_messages.pagination_error', 'error', 4000, true);
      state.loading = false;
      return undefined;
    }
  }

  const hasNextPage = computed(() => state.cursors[state.currentPage - 1] != null);

  return { state, pageItems, hasNextPage, load, reset };
}
