import { serviceApi } from '../../core/api/serviceApi';
import type { Tenant } from '../../core/organisation/tenant';

// The operator's tenant is named by its id, so an operator changes the tenant chosen in the
// selector and not their own.
export const updateTenantDeveloperMode = (tenant: Tenant, developerMode: boolean) =>
  serviceApi.patch<Tenant>('tenant', { developer_mode: developerMode }, { params: { tenant_id: tenant.aggregate_id } });
