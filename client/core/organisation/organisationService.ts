import { serviceApi } from '../api/serviceApi';
import type { BusinessUnit } from './businessUnit';
import type { Tenant, TenantProfile } from './tenant';

export interface ListAnswer<T> {
  results: T[];
}

export const getTenants = () => serviceApi.get<ListAnswer<Tenant>>('tenant');
export const getTenantById = (id: string) => serviceApi.get<Tenant>(`tenant/${encodeURIComponent(id)}`);
export const getMyTenant = () => serviceApi.get<Tenant>('tenant/me');
export const getBusinessUnits = () =>
  serviceApi.get<ListAnswer<BusinessUnit>>('business-units', { params: { count_invoices_waiting_review: true } });
/** The identity provider of the company that owns the e-mail address's domain. */
export const getSignOnProvider = (email: string) => serviceApi.get<{ provider: string }>('tenant/provider-login', { params: { email } });
export const getBusinessUnit = (id: string) => serviceApi.get<BusinessUnit>(`business-units/${encodeURIComponent(id)}`);

/** What the tenant forms send: the record's editable members; `updated_at` is the version the form was opened on. */
export type TenantWrite = Partial<Omit<Tenant, 'aggregate_id' | 'created_at' | 'owner_email' | 'active' | 'profile' | 'notification_configuration'>> & {
  notification_configuration?: object | null;
};

export const createTenant = (model: TenantWrite) => serviceApi.post<Tenant>('tenant', model);
export const updateTenant = (id: string, model: TenantWrite) => serviceApi.patch<Tenant>('tenant', model, { params: { tenant_id: id } });
export const deleteTenant = (id: string) => serviceApi.delete<void>(`tenant/${encodeURIComponent(id)}`);
export const stateChangeTenant = (id: string, active: boolean) => serviceApi.patch<void>(`tenant/${encodeURIComponent(id)}/status`, { active });
/** No tenant id: the service acts on the signed-in user's tenant, or an operator's selected one. */
export const updateTenantDeveloperMode = (developerMode: boolean) => serviceApi.patch<unknown>('tenant', { developer_mode: developerMode });
export const updateTenantProfile = (id: string, profile: TenantProfile) =>
  serviceApi.patch<Tenant>(`tenant/${encodeURIComponent(id)}/profile`, { profile });
