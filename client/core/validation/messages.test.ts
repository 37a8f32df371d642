import { beforeAll, describe, expect, it } from 'vitest';
import { validate } from 'vee-validate';
import { installValidation } from '../plugins/validation';
import { registerSlovenianNumbers } from '../plugins/numeral';
import { setLocale } from '../i18n/setLocale';

beforeAll(() => {
  registerSlovenianNumbers();
  installValidation();
});

describe('validation messages', () => {
  it.each([
    ['en', '31.01.2025', 'date_gte:@dateFrom', '01.02.2025 or later.'],
    ['sl', '31.01.2025', 'date_gte:@dateFrom', '01.02.2025 ali kasneje.'],
    ['en', '1.1.2025', 'dmy_datepicker_date', 'The dateTo is not valid'],
    ['sl', '1.1.2025', 'dmy_datepicker_date', 'dateTo is not valid'],
    ['en', '', 'required|email', 'This field is required.'],
    ['sl', 'a@b', 'required|email', 'E-naslov je napačne oblike.'],
    ['en', [{ value: '1,5' }], 'decimal', 'This field is decimal, with decimal dot.'],
  ])('in %s, %j against "%s" says %j', async (locale, value, rules, message) => {
    setLocale(locale);
    const result = await validate(value, rules, { name: 'dateTo', values: { dateFrom: '01.02.2025' } });
    expect(result.errors).toEqual([message]);
  });

  it('passes a decimal comma in Slovenian', async () => {
    setLocale('sl');
    expect((await validate([{ value: '1,5' }], 'decimal')).valid).toBe(true);
  });
});
