import { serviceApi } from '../../core/api/serviceApi';

export interface MinimaxOrganization {
  organization_id: number;
  organization_name: string;
}

/** Whether the import mailbox is free for this unit (`unitId` null for a unit not yet saved). */
export const validateMailbox = (email: string, unitId: string | null) =>
  serviceApi.get<{ valid: boolean }>('business-units/validate-email', { params: { email, business_unit_id: unitId } });

export const fetchMinimaxOrganizations = () => serviceApi.get<{ results: MinimaxOrganization[] }>('tenant/sync-minimax').then((answer) => answer.results);

export const listMinimaxSuppliers = (unitId: string) =>
  serviceApi.get<{ results: unknown[] }>(`business-units/${encodeURIComponent(unitId)}/list-minimax-suppliers`).then((answer) => answer.results);
