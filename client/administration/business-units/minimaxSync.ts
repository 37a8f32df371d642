import { ApiError } from '../../core/api/apiError';
import type { BusinessUnit } from '../../core/organisation/businessUnit';
import { copyRecord } from '../../core/organisation/copyRecord';
import type { BusinessUnitModel } from '../../core/organisation/businessUnitService';
import type { Tenant } from '../../core/organisation/tenant';
import type { MinimaxOrganization } from './businessUnitAdminService';

export type CreatedState = 'CREATED' | 'NO_API_ACCESS' | 'ERROR';

export interface SyncedOrganization extends MinimaxOrganization {
  created_state?: CreatedState;
}

/** Organisations with a unit already are marked; those still to create come first, each group by name. */
export function organizationRows(organizations: MinimaxOrganization[], units: Pick<BusinessUnit, 'ident'>[], locale: string): SyncedOrganization[] {
  const idents = new Set(units.map((unit) => unit.ident));
  const rows: SyncedOrganization[] = organizations.map((organization) =>
    idents.has(String(organization.organization_id)) ? { ...organization, created_state: 'CREATED' } : { ...organization },
  );
  const rank = (row: SyncedOrganization) => (row.created_state ? 1 : 0);
  return rows.sort((a, b) => rank(a) - rank(b) || a.organization_name.localeCompare(b.organization_name, locale));
}

/** The unit made for one organisation: the tenant's Minimax settings, without its processing and import details. */
export function unitForOrganization(organization: MinimaxOrganization, tenant: Pick<Tenant, 'integration_configuration'>): BusinessUnitModel {
  const configuration = copyRecord(tenant.integration_configuration);
  return {
    name: organization.organization_name,
    ident: String(organization.organization_id),
    vat_id: null,
    integration_type: 'MINIMAX',
    inbox_email: null,
    read_inbox: true,
    extract_line_items: false,
    integration_configuration: { ...configuration, processing_configuration: { name: 'MinimaxProcessingConfigurationDto' } as never, import_configuration: null },
    notification_configuration: null,
  };
}

/** How a failed creation shows in its row. */
export function failedState(error: unknown): CreatedState {
  return error instanceof ApiError && error.body.details === 'NO_API_ACCESS' ? 'NO_API_ACCESS' : 'ERROR';
}
