import { entriesFromIds, idsFromEntries, type AuthorizedEntry } from '../../core/components/authorizedSelection';
import type { Webhook, WebhookModel } from './webhook';

export interface WebhookFormState {
  model: WebhookModel & Partial<Webhook>;
  picker: AuthorizedEntry[];
}

export function initialWebhookForm(webhook: Webhook | null | undefined, units: readonly AuthorizedEntry[], allEntry: AuthorizedEntry): WebhookFormState {
  if (!webhook) return { model: { url: '', business_unit_ids: [] }, picker: [] };
  return { model: { ...webhook }, picker: entriesFromIds(webhook.business_unit_ids, units, allEntry) };
}

/** A new webhook goes without event names, so the service's default applies; an edit sends back what it loaded. */
export function webhookModel(state: WebhookFormState): WebhookModel {
  return { ...state.model, business_unit_ids: idsFromEntries(state.picker) };
}
