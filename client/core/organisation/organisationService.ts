import { serviceApi } from '../api/serviceApi';
import type { BusinessUnit } from './businessUnit';
import type { Tenant } from './tenant';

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
