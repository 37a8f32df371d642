import { describe, expect, it } from 'vitest';
import { formatNumber, maskNumber } from './numberMask';

describe('amount mask', () => {
  it.each([
    ['sl', '1234,567', '1.234,56', '1234.56'],
    ['sl', '1.234.567', '1.234.567', '1234567'],
    ['sl', '-1234,5', '-1.234,5', '-1234.5'],
    ['sl', '0,999', '0,99', '0.99'],
    ['sl', ',5', '0,5', '0.5'],
    ['sl', '1234,', '1.234,', '1234'],
    ['sl', '007', '7', '7'],
    ['sl', '-', '-', ''],
    ['sl', 'abc', '', ''],
    ['en', '1234567.891', '1,234,567.89', '1234567.89'],
    ['en', '1,234', '1,234', '1234'],
    ['en', '-0.5', '-0.5', '-0.5'],
  ])('in %s, typing %j shows %j and stores %j', (locale, typed, masked, plain) => {
    expect(maskNumber(typed, locale)).toEqual({ masked, plain });
  });

  it.each([
    ['sl', 1234.5, '1.234,50'],
    ['sl', '-1234567.125', '-1.234.567,125'],
    ['en', '1234', '1,234.00'],
    ['en', 'n/a', 'n/a'],
    ['en', '', ''],
  ])('in %s, %j from outside is shown as %j', (locale, value, shown) => {
    expect(formatNumber(value, locale)).toBe(shown);
  });
});
