import { describe, expect, it } from 'vitest';
import { invocationStatus, payloadText, type Webhook } from './webhook';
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
