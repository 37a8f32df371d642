import { describe, expect, it } from 'vitest';
import type { TenantProfile } from '../../core/organisation/tenant';
import { shownLanguage, shownProfile } from './generalSettings';

const profile: TenantProfile = {
  company_name: 'Demo d.o.o.',
  address: 'Slovenska cesta 1',
  city: 'Ljubljana',
  postal_code: '1000',
  country: 'HR',
  vat_id: 'SI12345679',
  phone_number: null,
  billing_email: 'racuni@demo.example',
};

describe('general settings', () => {
  it.each([
    ['no profile: every field empty', null, { company_name: null, country: null, billing_email: null }],
    ['a profile without a country: Slovenia', { ...profile, country: null }, { company_name: 'Demo d.o.o.', country: 'SI' }],
    ['a profile with an empty country: Slovenia', { ...profile, country: '' }, { country: 'SI' }],
    ['a profile with its country', profile, profile],
  ])('%s', (_case, given, expected) => {
    expect(shownProfile({ profile: given })).toMatchObject(expected);
  });

  it.each([
    ['the tenant has one', 'en', 'sl', 'en'],
    ['the tenant has none', '', 'en', 'en'],
  ])('the language when %s', (_case, tenantLanguage, clientLocale, shown) => {
    expect(shownLanguage({ language: tenantLanguage }, clientLocale)).toBe(shown);
  });
});
