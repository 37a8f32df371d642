import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { mount } from '@vue/test-utils';
import { forgetRecordedRequests, recordedRequests, signInAs } from '../../test/demoSession';
import { getBusinessUnits } from '../../core/organisation/organisationService';
import { mailboxCheckDelayMs, mailboxDecision, useMailboxCheck } from './useMailboxCheck';

const domain = 'inbox.korvel.example';

/** The composable inside a component of its own, as the form uses it. */
function mountCheck(unitId: string | null) {
  const stored: (string | null)[] = [];
  let check!: ReturnType<typeof useMailboxCheck>;
  const wrapper = mount(
    defineComponent({
      setup() {
        check = useMailboxCheck(() => unitId, domain, (address) => stored.push(address));
        return () => h('div');
      },
    }),
  );
  return { check, stored, wrapper };
}

const mailboxChecks = async () => (await recordedRequests()).filter((request) => request.path.includes('validate-email'));

afterEach(() => vi.useRealTimers());

describe('what a typed import mailbox leads to', () => {
  it.each([
    ['', true, 'no-mailbox'],
    ['', false, 'invalid'],
    ['racuni.podjetje-2', true, 'ask'],
    ['with space', false, 'invalid'],
    ['šumnik', true, 'invalid'],
    ['a@b', true, 'invalid'],
  ] as const)('%j on a new unit (%s) is %s', (localPart, isNew, decision) => {
    expect(mailboxDecision(localPart, isNew)).toBe(decision);
  });
});

describe('the import mailbox check', () => {
  it('asks once, 1500 ms after the last keystroke, and keeps a free address', async () => {
    await signInAs('bu.admin');
    await forgetRecordedRequests();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { check, stored } = mountCheck(null);

    check.typed('novi-pre');
    vi.advanceTimersByTime(mailboxCheckDelayMs - 100);
    check.typed('novi-predal');
    vi.advanceTimersByTime(mailboxCheckDelayMs - 100);
    expect(check.checking.value).toBe(true);
    vi.advanceTimersByTime(100);
    vi.useRealTimers();

    await vi.waitFor(() => expect(check.checking.value).toBe(false));
    expect(stored).toEqual([`novi-predal@${domain}`]);
    expect(check.errorKey.value).toBe('');
    expect(await mailboxChecks()).toHaveLength(1);
  });

  it('refuses a mailbox another unit has, but not the unit its own', async () => {
    await signInAs('bu.admin');
    const eslogUnit = (await getBusinessUnits()).results.find((unit) => unit.inbox_email === `demo-eslog@${domain}`)!;
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const fresh = mountCheck(null);
    const own = mountCheck(eslogUnit.aggregate_id);
    fresh.check.typed('demo-eslog');
    own.check.typed('demo-eslog');
    vi.advanceTimersByTime(mailboxCheckDelayMs);
    vi.useRealTimers();

    await vi.waitFor(() => expect(fresh.check.checking.value || own.check.checking.value).toBe(false));
    expect(fresh.check.errorKey.value).toBe('modules.business_unit.upsert.email_exists');
    expect(fresh.stored).toEqual([]);
    expect(own.check.errorKey.value).toBe('');
    expect(own.stored).toEqual([`demo-eslog@${domain}`]);
  });

  it.each([
    [null, '', [null], ''],
    ['u-1', '', [], 'modules.business_unit.upsert.invalid_email'],
    [null, 'bad address', [], 'modules.business_unit.upsert.invalid_email'],
  ])('for unit %j, %j stores %j with error %j and asks nothing', async (unitId, localPart, expectedStored, error) => {
    await signInAs('bu.admin');
    await forgetRecordedRequests();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { check, stored } = mountCheck(unitId);
    check.typed(localPart);
    vi.advanceTimersByTime(mailboxCheckDelayMs);
    vi.useRealTimers();
    await vi.waitFor(() => expect(check.checking.value).toBe(false));
    expect(stored).toEqual(expectedStored);
    expect(check.errorKey.value).toBe(error);
    expect(await mailboxChecks()).toEqual([]);
  });

  it('drops a pending check when the form closes', async () => {
    await signInAs('bu.admin');
    await forgetRecordedRequests();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { check, stored, wrapper } = mountCheck(null);
    check.typed('zaprto');
    wrapper.unmount();
    vi.advanceTimersByTime(mailboxCheckDelayMs * 2);
    vi.useRealTimers();
    expect(stored).toEqual([]);
    expect(await mailboxChecks()).toEqual([]);
  });
});
