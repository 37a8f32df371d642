import { ref, type InjectionKey } from 'vue';
import { patchList } from '../../core/organisation/listPatch';
import type { Webhook, WebhookModel } from './webhook';
import * as service from './webhookService';

/** A page's own list of webhooks. */
export function useWebhooks() {
  const webhooks = ref<Webhook[]>([]);

  async function fetchWebhooks(): Promise<Webhook[]> {
    webhooks.value = (await service.getWebhooks()).results;
    return webhooks.value;
  }

  /** The answer as the service gave it: the only time the signing secret is at hand. */
  async function createWebhook(model: WebhookModel): Promise<Webhook> {
    const created = await service.createWebhook(model);
    webhooks.value = patchList(webhooks.value, { append: { ...created, secret: undefined } });
    return created;
  }

  async function updateWebhook(id: string, model: WebhookModel): Promise<Webhook> {
    const updated = await service.updateWebhook(id, model);
    webhooks.value = patchList(webhooks.value, { replace: updated });
    return updated;
  }

  async function deleteWebhook(id: string): Promise<void> {
    await service.deleteWebhook(id);
    webhooks.value = patchList(webhooks.value, { remove: id });
  }

  async function updateWebhookStatus(webhook: Webhook): Promise<void> {
    await service.updateWebhookStatus(webhook.aggregate_id, !webhook.active);
    webhooks.value = patchList(webhooks.value, { replace: { ...webhook, active: !webhook.active } });
  }

  return { webhooks, fetchWebhooks, createWebhook, updateWebhook, deleteWebhook, updateWebhookStatus };
}

export type WebhookList = ReturnType<typeof useWebhooks>;

/** The list page hands its list to the record opened from its address, so an edit shows at once. */
export const webhookListKey: InjectionKey<WebhookList> = Symbol('webhookList');
