import { describe, expect, it } from 'vitest';
import { isLookedUpInRegister, parseVatNumber } from './vatNumber';

describe('reading a VAT number', () => {
  it.each([
    ['12345679', { country: 'SI', digits: '12345679' }],
    ['SI12345679', { country: 'SI', digits: '12345679' }],
    ['si12345679', { country: 'SI', digits: '12345679' }],
    ['HR12345678901', { country: 'HR', digits: '12345678901' }],
    ['123456', { country: 'SI', digits: '123456' }],
    ['ATU12345679', { country: 'ATU', digits: '12345679' }],
    ['12345', undefined],
    ['SI12345', undefined],
    ['SI 12345679', undefined],
    ['12345679SI', undefined],
    ['SI1234-5678', undefined],
    [' 12345679', undefined],
  ])('%j reads as %j', (vatId, expected) => {
    expect(parseVatNumber(vatId)).toEqual(expected);
  });
});

describe('which numbers are looked up in the register', () => {
  it.each([
    ['12345679', true],
    ['si87654326', true],
    ['1234567', false],
    ['123456789', false],
    ['HR12345679', false],
    ['HR12345678901', false],
    ['DE123456789', false],
  ])('%s: %s', (vatId, expected) => {
    expect(isLookedUpInRegister(parseVatNumber(vatId)!)).toBe(expected);
  });
});
