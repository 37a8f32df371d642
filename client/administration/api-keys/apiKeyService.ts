import { serviceApi } from '../../core/api/serviceApi';
import type { ListAnswer } from '../../core/organisation/organisationService';
import type { ApiKey, ApiKeyBody } from './apiKey';

const one = (id: string) => `api-keys/${encodeURIComponent(id)}`;

export const getApiKeys = () => serviceApi.get<ListAnswer<ApiKey>>('api-keys');
export const getApiKey = (id: string) => serviceApi.get<ApiKey>(one(id));
export const createApiKey = (body: ApiKeyBody) => serviceApi.post<ApiKey>('api-keys', body);
export const updateApiKey = (id: string, body: ApiKeyBody) => serviceApi.patch<ApiKey>(one(id), body);
export const deleteApiKey = (id: string) => serviceApi.delete<void>(one(id));
export const updateApiKeyStatus = (id: string, active: boolean) => serviceApi.patch<void>(`${one(id)}/status`, { active });
