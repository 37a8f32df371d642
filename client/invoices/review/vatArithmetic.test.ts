import { describe, expect, it } from 'vitest';
import { sum, vatOf, vatTotals, withRecomputedVat, withTypedVat } from './vatArithmetic';

describe('VAT arithmetic in decimals', () => {
  it.each([
    { net: 100, rate: 22, vat: '22' },
    { net: '100.10', rate: '22.00', vat: '22.022' },
    { net: '0.1', rate: 3, vat: '0.003' },
    { net: '19.99', rate: '9.5', vat: '1.89905' },
    { net: '-50', rate: 22, vat: '-11' },
    { net: '', rate: 22, vat: '0' },
    { net: '1.234,5', rate: 22, vat: '0' },
    { net: '1234,5', rate: 22, vat: '271.59' },
    { net: 1e-7, rate: 100, vat: '0.0000001' },
  ])('net $net at $rate % gives VAT $vat', ({ net, rate, vat }) => {
    expect(vatOf(net, rate)).toBe(vat);
  });

  it.each([
    { amounts: ['0.1', '0.2'], total: '0.3' },
    { amounts: [0.1, 0.2], total: '0.3' },
    { amounts: ['100', '21'], total: '121' },
    { amounts: ['1.005', '2.995'], total: '4' },
    { amounts: [null, undefined, ''], total: '0' },
    { amounts: ['-0.5', '0.5'], total: '0' },
  ])('sums $amounts to $total', ({ amounts, total }) => {
    expect(sum(...amounts)).toBe(total);
  });

  it('follows the rate and net into VAT and gross, and a typed VAT into gross only', () => {
    const row = withRecomputedVat({ id: 'a', percentage: '22', net: '100', vat: '0', gross: '0' });
    expect(row).toEqual({ id: 'a', percentage: '22', net: '100', vat: '22', gross: '122' });
    expect(withTypedVat({ ...row, vat: '21' })).toEqual({ id: 'a', percentage: '22', net: '100', vat: '21', gross: '121' });
  });

  it('totals the rows without binary noise', () => {
    expect(vatTotals([
      { percentage: '22', net: '100', vat: '21' },
      { percentage: '9.5', net: '0.1', vat: '0.2' },
    ])).toEqual({ net: '100.1', vat: '21.2', gross: '121.3' });
  });
});
