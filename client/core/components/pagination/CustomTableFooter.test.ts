import { afterEach, describe, expect, it } from 'vitest';
import { enableAutoUnmount } from '@vue/test-utils';
import CustomTableFooter from './CustomTableFooter.vue';
import type { PageRequest } from './keySetPager';
import { mountWithPlugins } from '../../../test/mountWithPlugins';

enableAutoUnmount(afterEach);

function footer(currentPage: number, hasNextPage: boolean) {
  const requests: PageRequest[] = [];
  const wrapper = mountWithPlugins(CustomTableFooter, {
    props: {
      currentPage,
      itemsPerPage: 10,
      itemsLength: 25,
      hasNextPage,
      itemsPerPageOptions: [10, 25].map((value) => ({ title: String(value), value })),
      fetchData: (request: PageRequest) => requests.push(request),
    },
  });
  return { wrapper, requests };
}

describe('table footer', () => {
  it.each([
    [1, true, true, false],
    [2, false, false, true],
    [2, true, false, false],
  ])('on page %i with a next page %s: previous off %s, next off %s', (page, hasNext, previousOff, nextOff) => {
    const { wrapper } = footer(page, hasNext);
    expect(wrapper.find('[data-testid="previous-page"]').attributes('disabled') !== undefined).toBe(previousOff);
    expect(wrapper.find('[data-testid="next-page"]').attributes('disabled') !== undefined).toBe(nextOff);
  });

  it('asks for the neighbouring pages with the current size', async () => {
    const { wrapper, requests } = footer(2, true);
    await wrapper.find('[data-testid="next-page"]').trigger('click');
    await wrapper.find('[data-testid="previous-page"]').trigger('click');
    expect(requests).toEqual([
      { page: 3, itemsPerPage: 10 },
      { page: 1, itemsPerPage: 10 },
    ]);
    expect(wrapper.find('[data-testid="page-range"]').text()).toBe('11 - 20');
  });
});
