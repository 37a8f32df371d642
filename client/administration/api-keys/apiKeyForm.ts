import { entriesFromIds, idsFromEntries, isAllChosen, type AuthorizedEntry } from '../../core/components/authorizedSelection';
import type { Role } from '../../core/permissions/roles';
import type { ApiKey, ApiKeyBody } from './apiKey';

export interface ApiKeyFormState {
  name: string;
  role: Role;
  processingUnitId: string | null;
  picker: AuthorizedEntry[];
}

export function initialApiKeyForm(key: ApiKey | null | undefined, units: readonly AuthorizedEntry[], allEntry: AuthorizedEntry): ApiKeyFormState {
  if (!key) return { name: '', role: 'BU_USER', processingUnitId: null, picker: [] };
  return {
    name: key.name,
    role: key.role,
    processingUnitId: key.processing_business_unit_id,
    picker: entriesFromIds(key.authorized_business_unit_ids, units, allEntry),
  };
}

/** A new processing unit becomes the one authorized unit, unless it already is one or "All" is chosen. */
export function pickerForProcessingUnit(picker: AuthorizedEntry[], unitId: string | null, units: readonly AuthorizedEntry[]): AuthorizedEntry[] {
  const unit = units.find((candidate) => candidate.value === unitId);
  if (!unit || isAllChosen(picker) || picker.some((entry) => entry.value === unit.value)) return picker;
  return [unit];
}

export function apiKeyBody(state: ApiKeyFormState): ApiKeyBody {
  return {
    name: state.name,
    role: state.role,
    business_unit_id: state.processingUnitId || null,
    authorized_business_unit_ids: idsFromEntries(state.picker),
  };
}
