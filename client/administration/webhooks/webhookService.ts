import { serviceApi } from '../../core/api/serviceApi';
import type { KeySetAnswer, QueryParams } from '../../core/components/pagination/keySetPager';
import type { ListAnswer } from '../../core/organisation/organisationService';
import type { Webhook, WebhookInvocation, WebhookModel } from './webhook';

const one = (id: string) => `webhooks/${encodeURIComponent(id)}`;

export const getWebhooks = () => serviceApi.get<ListAnswer<Webhook>>('webhooks');
export const getWebhook = (id: string) => serviceApi.get<Webhook>(one(id));
export const createWebhook = (model: WebhookModel) => serviceApi.post<Webhook>('webhooks', model);
export const updateWebhook = (id: string, model: WebhookModel) => serviceApi.patch<Webhook>(one(id), model);
export const deleteWebhook = (id: string) => serviceApi.delete<void>(one(id));
export const updateWebhookStatus = (id: string, active: boolean) => serviceApi.patch<void>(`${one(id)}/status`, { active });
export const getWebhookInvocations = (query: QueryParams, signal?: AbortSignal) =>
  serviceApi.get<KeySetAnswer<WebhookInvocation>>('webhook-invocations', { params: query, signal });
export const retryWebhookInvocation = (id: string) => serviceApi.post<void>(`webhook-invocations/${encodeURIComponent(id)}/retry`);
