import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { defineComponent, nextTick, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { useWaitingReviewList } from './useWaitingReviewList';
import { getBusinessUnits } from '../../core/organisation/organisationService';
import { forgetRecordedRequests, recordedRequests, signInAs } from '../../test/demoSession';

let unitId = '';

beforeAll(async () => {
  await signInAs('bu.user');
  unitId = (await getBusinessUnits()).results[0].aggregate_id;
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const listRequests = async () => (await recordedRequests()).filter((request) => request.path.endsWith('/waiting-review'));

function mountList(initial: string | null) {
  const unit = ref<string | null>(initial);
  let list!: ReturnType<typeof useWaitingReviewList>;
  const wrapper = mount(defineComponent({ setup: () => ((list = useWaitingReviewList(unit)), () => null) }));
  return { unit, list: () => list, wrapper };
}

/** Waits until the list has no request running. */
const settled = (list: ReturnType<typeof useWaitingReviewList>) => vi.waitFor(() => expect(list.state.loading).toBe(false), { timeout: 5000 });

describe('refreshing the waiting-review list', () => {
  it('asks every 10 s only while the page is visible and focused', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const focus = vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    await forgetRecordedRequests();
    const { list, wrapper } = mountList(unitId);
    await settled(list());
    expect(await listRequests()).toHaveLength(1);
    expect(list().items.value.length).toBeGreaterThan(0);

    vi.advanceTimersByTime(20_000);
    await nextTick();
    expect(await listRequests()).toHaveLength(1);

    focus.mockReturnValue(true);
    vi.advanceTimersByTime(10_000);
    await settled(list());
    expect(await listRequests()).toHaveLength(2);

    wrapper.unmount();
    vi.advanceTimersByTime(30_000);
    expect(await listRequests()).toHaveLength(2);
  });

  it('aborts the running request when a refresh comes, keeps the page, and empties the list without a unit', async () => {
    const { unit, list } = mountList(unitId);
    await settled(list());
    const shown = list().items.value;
    const abort = vi.spyOn(AbortController.prototype, 'abort');
    const first = list().refreshInvoices();
    expect(abort).not.toHaveBeenCalled();
    const second = list().refreshInvoices();
    // The second refresh cancels the first one's request, and only that one.
    expect(abort).toHaveBeenCalledTimes(1);
    expect((abort.mock.contexts[0] as AbortController).signal.aborted).toBe(true);
    await Promise.all([first, second]);
    expect(abort).toHaveBeenCalledTimes(1);
    await settled(list());
    expect(list().items.value.map((i) => i.aggregate_id)).toEqual(shown.map((i) => i.aggregate_id));

    unit.value = null;
    await nextTick();
    expect(list().items.value).toEqual([]);
  });
});
