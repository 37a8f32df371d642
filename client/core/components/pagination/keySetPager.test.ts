import { beforeAll, describe, expect, it, vi } from 'vitest';
import { serviceApi } from '../../api/serviceApi';
import { logger } from '../../logger';
import { useSnackbar } from '../../snackbar/useSnackbar';
import { signInAs } from '../../../test/demoSession';
import { createKeySetPager, type FetchPage, type KeySetAnswer } from './keySetPager';

interface User {
  aggregate_id: string;
}

/** The real list call, remembering the query of every page it was asked for. */
function fetchFrom(url: string) {
  const queries: Record<string, unknown>[] = [];
  const fetchPage: FetchPage<User> = (query, signal) => {
    queries.push(query);
    return serviceApi.get<KeySetAnswer<User>>(url, { params: query, signal });
  };
  return Object.assign(fetchPage, { queries });
}

const ids = (users: readonly User[]) => users.map((user) => user.aggregate_id);

// Requests from jsdom take about a second each here.
describe('key-set pages of the local service user list', { timeout: 20_000 }, () => {
  let everyone: string[];
  const noFilter = {};

  beforeAll(async () => {
    await signInAs('tenant.admin');
    everyone = ids((await serviceApi.get<{ results: User[] }>('users')).results);
  });

  it('goes forward with the cursor of the previous page and back to a page it knows', async () => {
    expect(everyone.length).toBeGreaterThan(4);
    const users = fetchFrom('users');
    const pager = createKeySetPager(users, 2);
    await pager.load({ page: 1, itemsPerPage: 2 }, noFilter);
    await pager.load({ page: 2, itemsPerPage: 2 }, noFilter);
    expect(users.queries[1]).toEqual({ limit: 2, start_key: everyone[1] });
    expect(ids(pager.pageItems.value)).toEqual(everyone.slice(2, 4));
    expect(pager.state.itemsLength).toBe(4);
    expect(pager.hasNextPage.value).toBe(true);

    await pager.load({ page: 1, itemsPerPage: 2 }, noFilter);
    expect(ids(pager.pageItems.value)).toEqual(everyone.slice(0, 2));
    expect(users.queries[2]).toEqual({ limit: 2 });
  });

  it('goes back to page 1 when page 1 ended exactly at the last record', async () => {
    const pager = createKeySetPager(fetchFrom('users'), everyone.length);
    await pager.load({ page: 1, itemsPerPage: everyone.length }, noFilter);
    expect(pager.hasNextPage.value).toBe(true);
    await pager.load({ page: 2, itemsPerPage: everyone.length }, noFilter);
    expect(pager.state.currentPage).toBe(1);
    expect(ids(pager.pageItems.value)).toEqual(everyone);
    expect(pager.state.itemsLength).toBe(everyone.length);
  });

  it('has no next page after a null cursor and never asks for one', async () => {
    const size = everyone.length + 1;
    const users = fetchFrom('users');
    const pager = createKeySetPager(users, size);
    await pager.load({ page: 1, itemsPerPage: size }, noFilter);
    expect(pager.hasNextPage.value).toBe(false);
    await pager.load({ page: 2, itemsPerPage: size }, noFilter);
    expect(users.queries).toHaveLength(1);
    expect(pager.state.loading).toBe(false);
  });

  it.each([
    ['another page size', 3, {}],
    ['another filter object', 2, { ...noFilter }],
  ])('starts over on %s', async (_, size, filter) => {
    const users = fetchFrom('users');
    const pager = createKeySetPager(users, 2);
    await pager.load({ page: 1, itemsPerPage: 2 }, noFilter);
    await pager.load({ page: 2, itemsPerPage: 2 }, noFilter);
    await pager.load({ page: 2, itemsPerPage: size }, filter);
    // The old cursors belong to another list, so page 2 cannot be reached before page 1.
    expect(pager.state.cursors).toEqual([]);
    expect(pager.pageItems.value).toEqual([]);
    expect(pager.state.itemsPerPage).toBe(size);
    expect(users.queries).toHaveLength(2);
  });

  it('reports a failure once, but a cancelled request not at all', async () => {
    const error = vi.spyOn(logger, 'error');
    const { snackbars } = useSnackbar();
    const before = snackbars.length;
    const pager = createKeySetPager(fetchFrom('no-such-list'), 2);

    const cancelled = new AbortController();
    cancelled.abort();
    await pager.load({ page: 1, itemsPerPage: 2 }, noFilter, cancelled.signal);
    expect(snackbars).toHaveLength(before);
    expect(error).not.toHaveBeenCalled();

    await pager.load({ page: 1, itemsPerPage: 2 }, noFilter);
    expect(pager.state.loading).toBe(false);
    expect(error).toHaveBeenCalledWith(expect.objectContaining({ error: expect.anything() }), 'Pagination error');
    expect(snackbars.slice(before).map((entry) => [entry.message, entry.color, entry.timeout])).toEqual([
      ['general_messages.pagination_error', 'error', 4000],
    ]);
  });
});
