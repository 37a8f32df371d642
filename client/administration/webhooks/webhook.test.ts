import { describe, expect, it } from 'vitest';
import { awaitAttempt, invocationStatus, payloadText, type Webhook, type WebhookInvocation } from './webhook';
import { initialWebhookForm, webhookModel } from './webhookForm';

const north = { value: 'n', title: 'Sever' };
const south = { value: 's', title: 'Jug' };
const all = { value: '*', title: 'All' };

describe('an invocation status', () => {
  it.each([
    ['delivered at the first attempt', true, 1, 'modules.webhook.invocations.status_success', 'success'],
    ['delivered after a retry', true, 3, 'modules.webhook.invocations.status_retry_success', 'warning'],
    ['not delivered', false, 1, 'modules.webhook.invocations.status_failed', 'error'],
    ['never attempted', false, 0, 'modules.webhook.invocations.status_failed', 'error'],
  ])('%s', (_case, successful, attempts, key, color) => {
    expect(invocationStatus({ successful, number_of_invocations: attempts })).toEqual({ key, color });
  });

  it('shows the payload indented by two spaces', () => {
    expect(payloadText({ event: 'invoice.created', data: { id: 1 } })).toBe('{\n  "event": "invoice.created",\n  "data": {\n    "id": 1\n  }\n}');
  });
});

describe('waiting for a queued retry', () => {
  const failed: WebhookInvocation = {
    aggregate_id: 'i1',
    created_at: '2025-01-01T00:00:00Z',
    last_invoked_at: '2025-01-01T00:00:01Z',
    number_of_invocations: 1,
    last_response_code: 500,
    successful: false,
    payload: {},
  };
  const immediately = { pause: () => Promise.resolve(), tries: 5 };
  const looks = (...answers: (WebhookInvocation | undefined)[]) => {
    let next = 0;
    return () => Promise.resolve(answers[Math.min(next++, answers.length - 1)]);
  };

  it.each([
    ['a delivered attempt', { ...failed, number_of_invocations: 2, successful: true, last_response_code: 200 }],
    ['an attempt that failed again', { ...failed, number_of_invocations: 2, last_invoked_at: '2025-01-01T00:00:09Z' }],
  ])('answers %s once the invocation shows it', async (_case, after) => {
    expect(await awaitAttempt(failed, looks(failed, undefined, failed, after), immediately)).toEqual(after);
  });

  it('answers nothing when no attempt showed within the tries', async () => {
    expect(await awaitAttempt(failed, looks(failed), immediately)).toBeUndefined();
  });
});

describe('the webhook form', () => {
  const loaded: Webhook = {
    aggregate_id: 'w1',
    url: 'https://erp.example/hook',
    event_names: ['invoice.created'],
    business_unit_ids: ['s'],
    active: true,
    created_at: '2025-01-01T00:00:00Z',
    tenant_id: 't1',
  };

  it('sends a new webhook without event names', () => {
    const state = initialWebhookForm(null, [north, south], all);
    state.model.url = 'https://erp.example/hook';
    state.picker = [north];
    expect(webhookModel(state)).toEqual({ url: 'https://erp.example/hook', business_unit_ids: ['n'] });
  });

  it.each([
    ['some units', ['s'], [south], ['s']],
    ['every unit', ['*'], [all], ['*']],
  ])('sends back what it loaded, with the chosen %s', (_case, ids, picker, sent) => {
    const state = initialWebhookForm({ ...loaded, business_unit_ids: ids }, [north, south], all);
    expect(state.picker).toEqual(picker);
    expect(webhookModel(state)).toEqual({ ...loaded, business_unit_ids: sent });
  });
});
