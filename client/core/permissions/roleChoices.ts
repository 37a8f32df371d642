import type { AuthorizedEntry } from '../components/authorizedSelection';
import { roles, type Role } from './roles';

/** Roles in rising order that someone with `signedInRole` may give; only an operator gives `ADMIN`. */
export function assignableRoles(signedInRole: Role): Role[] {
  return roles.filter((role) => role !== 'ADMIN' || signedInRole === 'ADMIN');
}

/** Tenant administrators and operators work in every unit, so their units are always "all". */
export function coversAllUnits(role: Role): boolean {
  return role === 'TENANT_ADMIN' || role === 'ADMIN';
}

/** Catalogue key of a role's title. */
export const roleTitleKey = (role: string) => `modules.user_management.roles.${role}`;

/** Administrators of the tenant work in every unit; a lower role keeps what the picker holds. */
export function pickerForRole(role: Role, picker: AuthorizedEntry[], allEntry: AuthorizedEntry): AuthorizedEntry[] {
  return coversAllUnits(role) ? [allEntry] : picker;
}
