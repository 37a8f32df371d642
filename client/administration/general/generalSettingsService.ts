import { serviceApi } from '../../core/api/serviceApi';
import type { Tenant, TenantProfile } from '../../core/organisation/tenant';

// The selected tenant's settings. The operator's tenant is named by its id, so an operator
// changes the tenant chosen in the selector and not their own.
export const changeTenantLanguage = (tenantId: string, language: string) =>
  serviceApi.patch<Tenant>('tenant', { language }, { params: { tenant_id: tenantId } });
export const updateTenantDeveloperMode = (tenant: Tenant, developerMode: boolean) =>
  serviceApi.patch<Tenant>('tenant', { developer_mode: developerMode }, { params: { tenant_id: tenant.aggregate_id } });
export const updateTenantProfile = (tenantId: string, profile: TenantProfile) =>
  serviceApi.patch<Tenant>(`tenant/${encodeURIComponent(tenantId)}/profile`, { profile });
