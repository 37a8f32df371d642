import type { Role } from '../../core/permissions/roles';
import { allUnits, entriesFromIds, idsFromEntries, type AuthorizedEntry } from '../../core/components/authorizedSelection';
import type { ManagedUser, UserBody } from './user';

export interface UserFormState {
  name: string;
  email: string;
  role: Role;
  /** What the model holds until the picker is used: a new user starts with "*" but an empty picker. */
  ids: string[];
  picker: AuthorizedEntry[];
}

export function initialUserForm(user: ManagedUser | null | undefined, units: readonly AuthorizedEntry[], allEntry: AuthorizedEntry): UserFormState {
  if (!user) return { name: '', email: '', role: 'BU_USER', ids: [allUnits], picker: [] };
  return {
    name: user.name,
    email: user.email,
    role: user.role,
    ids: [...user.authorized_business_unit_ids],
    picker: entriesFromIds(user.authorized_business_unit_ids, units, allEntry),
  };
}

/** Role and units taken from another user; clearing the choice starts them afresh. Name and e-mail stay. */
export function copiedPermissions(
  state: UserFormState,
  from: ManagedUser | null | undefined,
  units: readonly AuthorizedEntry[],
  allEntry: AuthorizedEntry,
): UserFormState {
  if (!from) return { ...state, role: 'BU_USER', ids: [allUnits], picker: [] };
  return { ...state, role: from.role, ids: [...from.authorized_business_unit_ids], picker: entriesFromIds(from.authorized_business_unit_ids, units, allEntry) };
}

export function userBody(state: UserFormState, edited: ManagedUser | null | undefined, locale: string): UserBody {
  return {
    ...(edited ?? {}),
    name: state.name,
    email: state.email,
    role: state.role,
    authorized_business_unit_ids: idsFromEntries(state.picker),
    locale,
  };
}
