import { describe, expect, it } from 'vitest';
import { registerSlovenianNumbers } from '../plugins/numeral';
import { createRules } from './rules';

registerSlovenianNumbers();
let locale = 'sl';
const rules = createRules(() => locale);
const values = (...texts: unknown[]) => texts.map((value) => ({ value }));

describe('validation rules', () => {
  it.each([
    ['required', 'x', undefined, true],
    ['required', '   ', undefined, false],
    ['required', false, undefined, false],
    ['required', 0, undefined, true],
    ['required', [], undefined, false],
    ['required', null, undefined, false],
    ['email', 'ana.novak@podjetje.si', undefined, true],
    ['email', '', undefined, true],
    ['email', '.ana@podjetje.si', undefined, false],
    ['email', 'ana..novak@podjetje.si', undefined, false],
    ['email', 'ana.@podjetje.si', undefined, false],
    ['email', 'ana@podjetje.s', undefined, false],
    ['email', ['a@b.si', 'C@D.COM'], undefined, true],
    ['email', ['a@b.si', 'broken'], undefined, false],
    ['url', 'https://korvel.example/x', undefined, true],
    ['url', 'korvel.example', undefined, false],
    ['confirmed', 'Geslo1!x', ['Geslo1!x'], true],
    ['confirmed', 'Geslo1!x', ['Geslo1!y'], false],
    ['confirmed', 123, ['123'], true],
    ['password', 'Abcdefg1!', undefined, true],
    ['password', 'abcdefg1!', undefined, false],
    ['password', 'Abcdefgh!', undefined, false],
    ['password', 'Abcdefg1x', undefined, false],
    ['password', 'Ab1!x', undefined, false],
    ['password', 'Abcdefg1|', undefined, true],
    ['password', 'Abcdefg1"', undefined, true],
    ['password', 'Abcdefg1\\', undefined, true],
    ['password', 'Abcdefg1€', undefined, false],
    ['password', 'čbcdefg1!', undefined, false],
    ['password', 'ČBCDEFG1!', undefined, false],
    ['password', '', undefined, true],
    ['numbers_only', '0123', undefined, true],
    ['numbers_only', '12a', undefined, false],
    ['numbers_only', '-1', undefined, false],
    ['dmy_date', values('2025-01-31', ''), undefined, true],
    ['dmy_date', values('2025-02-30'), undefined, false],
    ['dmy_date', values('31.01.2025'), undefined, false],
    ['dmy_datepicker_date', '31.01.2025', undefined, true],
    ['dmy_datepicker_date', '1.1.2025', undefined, false],
    ['dmy_datepicker_date', '29.02.2025', undefined, false],
    ['dmy_datepicker_date', '29.02.2024', undefined, true],
    ['date_gte', '01.02.2025', ['01.02.2025'], true],
    ['date_gte', '31.01.2025', ['01.02.2025'], false],
    ['date_gte', '31.01.2025', [''], true],
    ['date_gte', '31.01.2025', ['1.2.2025'], true],
    ['date_gte', '31.01.2025', ['99.99.9999'], true],
    ['date_gte', '', ['01.02.2025'], true],
  ])('%s(%j, %j) is %s', (rule, value, params, expected) => {
    expect(rules[rule](value, params)).toBe(expected);
  });

  it.each([
    ['sl', '1,5', true],
    ['sl', '1.000,50', true],
    ['sl', '-3,20', true],
    ['sl', '1.5', false],
    ['sl', '1,', false],
    ['en', '1.5', true],
    ['en', '1,000.50', true],
    ['en', '1,5', false],
    ['en', 'abc', false],
  ])('decimal in %s: %s is %s', (language, text, expected) => {
    locale = language;
    expect(rules.decimal(values(text, ''))).toBe(expected);
  });
});
