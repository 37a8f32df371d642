import type { Role } from '../../core/permissions/roles';

/** A user of the tenant as the administration pages see it. */
export interface ManagedUser {
  aggregate_id: string;
  name: string;
  email: string;
  role: Role;
  authorized_business_unit_ids: string[];
  active: boolean;
  tenant_id: string;
  locale?: string;
}

/** What the form sends: the edited record (nothing for a new user) with the form's choices. */
export interface UserBody extends Partial<ManagedUser> {
  name: string;
  email: string;
  role: Role;
  authorized_business_unit_ids: string[];
  locale: string;
}
