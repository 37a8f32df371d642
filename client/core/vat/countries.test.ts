import { describe, expect, it } from 'vitest';
import { countries } from './countries';

// Reads a flag back into letters, so a flag built from the wrong code or offset cannot pass.
function lettersOfFlag(flag: string): string {
  return [...flag].map((symbol) => String.fromCharCode(symbol.codePointAt(0)! - 0x1f1e6 + 65)).join('');
}

describe('country list', () => {
  it('holds the 249 ISO 3166-1 codes once each, as two capital letters', () => {
    const codes = countries.map((country) => country.alpha_2);
    expect(new Set(codes).size).toBe(249);
    expect(codes.filter((code) => !/^[A-Z]{2}$/.test(code))).toEqual([]);
  });

  it('gives every country a name and a dialling prefix of "+" and digits', () => {
    expect(countries.filter((country) => !country.name.trim() || !/^\+\d+$/.test(country.phone_code))).toEqual([]);
  });

  it('names every code in English rather than falling back to the code, and lists them by name', () => {
    expect(countries.filter((country) => country.name === country.alpha_2).map((country) => country.alpha_2)).toEqual([]);
    const names = countries.map((country) => country.name);
    expect(names).toEqual([...names].sort(new Intl.Collator('en').compare));
    expect(names.slice(0, 2)).toEqual(['Afghanistan', 'Åland Islands']);
  });

  it('builds every flag from the regional indicator symbols of its code', () => {
    expect(countries.filter((country) => lettersOfFlag(country.flag) !== country.alpha_2)).toEqual([]);
    expect(countries.find((country) => country.alpha_2 === 'SI')?.flag).toBe('\u{1F1F8}\u{1F1EE}');
  });

  it('has one common name, Taiwan', () => {
    expect(countries.filter((country) => country.common_name).map((c) => [c.alpha_2, c.common_name])).toEqual([['TW', 'Taiwan']]);
  });

  it.each([
    ['SI', 'Slovenia', '+386'],
    ['HR', 'Croatia', '+385'],
    ['AT', 'Austria', '+43'],
    ['DE', 'Germany', '+49'],
    ['IT', 'Italy', '+39'],
    ['HU', 'Hungary', '+36'],
  ])('knows the neighbour %s as %s with %s', (code, name, phone) => {
    expect(countries.find((country) => country.alpha_2 === code)).toMatchObject({ name, phone_code: phone });
  });
});
