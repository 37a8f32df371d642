import { describe, expect, it } from 'vitest';
import { parseDecimal, plainText, sumOf, sumTwoDecimals, toCents, toTwoDecimals } from './decimal';

describe('two-decimal amounts', () => {
  it.each([
    [21.999, '22.00'],
    ['21.999', '22.00'],
    ['114.3600', '114.36'],
    [0.125, '0.13'],
    ['0.005', '0.01'],
    ['0.004', '0.00'],
    ['-1.005', '-1.01'],
    ['-0.004', '0.00'],
    [1e21, '1000000000000000000000.00'],
    [1.5e-7, '0.00'],
    ['12,5', '12.50'],
    [22, '22.00'],
    ['', '0.00'],
    [null, '0.00'],
    ['abc', '0.00'],
    ['.5', '0.50'],
    [Number.NaN, '0.00'],
  ])('%s is written as %s', (input, expected) => {
    expect(toTwoDecimals(input)).toBe(expected);
  });

  it('adds without binary rounding errors', () => {
    expect(sumTwoDecimals(0.1, 0.2)).toBe('0.30');
    expect(sumTwoDecimals('0.10', '0.20')).toBe('0.30');
    expect(sumTwoDecimals('1000000.01', '0.02', '-0.03')).toBe('1000000.00');
    expect(sumTwoDecimals(null, '4.40')).toBe('4.40');
  });

  it('tells unreadable text apart from zero', () => {
    expect(toCents('x1')).toBeNull();
    expect(toCents('.')).toBeNull();
    expect(toCents('0')).toBe(0n);
  });
});

describe('exact decimals', () => {
  it.each([
    ['114.3600', { units: 1143600n, scale: 4 }],
    ['12,5', { units: 125n, scale: 1 }],
    ['-0.05', { units: -5n, scale: 2 }],
    [1.5e-7, { units: 15n, scale: 8 }],
    ['2.5e3', { units: 2500n, scale: 0 }],
    [' 7 ', { units: 7n, scale: 0 }],
    ['1.234,5', null],
    ['1e999999999', null],
    ['e5', null],
    [Number.POSITIVE_INFINITY, null],
    [undefined, null],
  ])('reads %j as %o', (input, expected) => {
    expect(parseDecimal(input)).toEqual(expected);
  });

  it.each([
    [['0.1', '0.2'], '0.3'],
    [[1e-7, '1'], '1.0000001'],
    [['-2.50', '2.5', 'x'], '0'],
    [['1e3', '-0.001'], '999.999'],
  ])('sums %j exactly to %s', (inputs, expected) => {
    expect(plainText(sumOf(inputs))).toBe(expected);
  });
});
