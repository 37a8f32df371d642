import { describe, expect, it } from 'vitest';
import { profileForSave, profileToForm, requiredProfileFilled, type ProfileForm } from './companyProfile';

const filled: ProfileForm = {
  company_name: 'Demo d.o.o.',
  address: 'Slovenska cesta 1',
  city: 'Ljubljana',
  postal_code: '1000',
  country: 'SI',
  vat_id: 'SI12345679',
  phone_number: '',
  billing_email: 'racuni@demo.example',
};

describe('company profile form', () => {
  it('saves empty and blank fields as null', () => {
    expect(profileForSave({ ...filled, city: '  ', company_name: ' Demo d.o.o. ' })).toEqual({
      ...filled,
      company_name: 'Demo d.o.o.',
      city: null,
      phone_number: null,
    });
  });

  it.each([
    ['every required field', filled, true],
    ['no phone number', { ...filled, phone_number: '' }, true],
    ['no billing e-mail', { ...filled, billing_email: '' }, false],
    ['a blank city', { ...filled, city: ' ' }, false],
    ['no VAT id', { ...filled, vat_id: '' }, false],
  ])('with %s is complete: %s', (_case, form, complete) => {
    expect(requiredProfileFilled(form)).toBe(complete);
  });

  it.each([
    [null, 'SI', ''],
    [{ ...filled, country: null }, 'SI', 'SI'],
    [{ ...filled, country: 'AT' }, 'SI', 'AT'],
  ])('fills the country of %j', (profile, fallback, country) => {
    expect(profileToForm(profile as never, fallback).country).toBe(country);
  });
});
