import type { BusinessUnit } from '../../core/organisation/businessUnit';
import type { Role } from '../../core/permissions/roles';
import { allUnits } from '../../core/components/authorizedSelection';

export interface ApiKey {
  aggregate_id: string;
  name: string;
  /** Whole only in the creation answer; otherwise the service's display form. */
  value: string;
  role: Role;
  processing_business_unit_id: string | null;
  authorized_business_unit_ids: string[];
  active: boolean;
  created_at: string;
  tenant_id: string;
}

/** A key as the list shows it. */
export interface ApiKeyRow extends ApiKey {
  processing_business_unit_name: string;
  authorized_business_unit_names: string[];
}

export interface ApiKeyBody {
  name: string;
  role: Role;
  business_unit_id: string | null;
  authorized_business_unit_ids: string[];
}

/** The first four characters, twelve asterisks, then the rest from the seventeenth on: as long as the key. */
export function maskKeyValue(value: string): string {
  const hidden = Math.max(0, Math.min(12, value.length - 4));
  return value.slice(0, 4) + '*'.repeat(hidden) + value.slice(16);
}

/** The stored time to the second, with a space for the "T". */
export const createdAtText = (createdAt: string) => createdAt.slice(0, 19).replace('T', ' ');

export function displayForm(key: ApiKey, units: readonly BusinessUnit[]): ApiKeyRow {
  const nameOf = (id: string | null) => units.find((unit) => unit.aggregate_id === id)?.name ?? '';
  return {
    ...key,
    value: maskKeyValue(key.value),
    created_at: createdAtText(key.created_at),
    processing_business_unit_name: nameOf(key.processing_business_unit_id),
    authorized_business_unit_names: key.authorized_business_unit_ids.map((id) => (id === allUnits ? allUnits : nameOf(id))),
  };
}
