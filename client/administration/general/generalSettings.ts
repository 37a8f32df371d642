import type { Tenant, TenantProfile } from '../../core/organisation/tenant';

const emptyProfile = (): TenantProfile => ({
  company_name: null,
  address: null,
  city: null,
  postal_code: null,
  country: null,
  vat_id: null,
  phone_number: null,
  billing_email: null,
});

/** The tenant's profile for the form, with Slovenia where it names no country; every field empty without one. */
export function shownProfile(tenant: Pick<Tenant, 'profile'> | null | undefined): TenantProfile {
  if (!tenant?.profile) return emptyProfile();
  return { ...emptyProfile(), ...tenant.profile, country: tenant.profile.country || 'SI' };
}

/** The tenant's language, or the client's while the tenant has none. */
export const shownLanguage = (tenant: Pick<Tenant, 'language'> | null | undefined, clientLocale: string) => tenant?.language || clientLocale;
