import type { TenantProfile } from '../../core/organisation/tenant';

export const profileFields = ['company_name', 'address', 'city', 'postal_code', 'country', 'vat_id', 'phone_number', 'billing_email'] as const;
export type ProfileForm = Record<(typeof profileFields)[number], string>;

/** The form's texts for `profile`; a profile without a country is taken to be Slovenian. */
export function profileToForm(profile: TenantProfile | null | undefined, defaultCountry = ''): ProfileForm {
  const form = Object.fromEntries(profileFields.map((field) => [field, profile?.[field] ?? ''])) as ProfileForm;
  if (profile && !form.country) form.country = defaultCountry;
  return form;
}

/** What is saved: trimmed texts, an empty one as null. */
export function profileForSave(form: ProfileForm): TenantProfile {
  return Object.fromEntries(profileFields.map((field) => [field, form[field].trim() || null])) as unknown as TenantProfile;
}

/** Every field a company must give, the phone number aside, is filled. */
export function requiredProfileFilled(form: ProfileForm): boolean {
  return profileFields.filter((field) => field !== 'phone_number').every((field) => form[field].trim() !== '');
}
