import { ref } from 'vue';
import { defineStore } from 'pinia';
import { useBusinessUnitStore } from '../../core/organisation/businessUnitStore';
import { patchList } from '../../core/organisation/listPatch';
import { displayForm, type ApiKey, type ApiKeyBody, type ApiKeyRow } from './apiKey';
import * as service from './apiKeyService';

export const useApiKeyStore = defineStore('apiKeyStore', () => {
  const apiKeys = ref<ApiKeyRow[]>([]);
  const businessUnits = useBusinessUnitStore();
  const shown = (key: ApiKey) => displayForm(key, businessUnits.businessUnits);

  async function fetchApiKeys(): Promise<ApiKeyRow[]> {
    apiKeys.value = (await service.getApiKeys()).results.map(shown);
    return apiKeys.value;
  }

  /** The answer as the service gave it: the only time the whole key is at hand. */
  async function createApiKey(body: ApiKeyBody): Promise<ApiKey> {
    const created = await service.createApiKey(body);
    apiKeys.value = patchList(apiKeys.value, { append: shown(created) });
    return created;
  }

  async function updateApiKey(id: string, body: ApiKeyBody): Promise<ApiKeyRow> {
    const updated = shown(await service.updateApiKey(id, body));
    apiKeys.value = patchList(apiKeys.value, { replace: updated });
    return updated;
  }

  async function deleteApiKey(id: string): Promise<void> {
    await service.deleteApiKey(id);
    apiKeys.value = patchList(apiKeys.value, { remove: id });
  }

  async function updateApiKeyStatus(key: ApiKeyRow): Promise<void> {
    await service.updateApiKeyStatus(key.aggregate_id, !key.active);
    apiKeys.value = patchList(apiKeys.value, { replace: { ...key, active: !key.active } });
  }

  function $reset(): void {
    apiKeys.value = [];
  }

  return { apiKeys, fetchApiKeys, createApiKey, updateApiKey, deleteApiKey, updateApiKeyStatus, $reset };
});
