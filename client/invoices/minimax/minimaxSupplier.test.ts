import { describe, expect, it } from 'vitest';
import type { ExtractedField } from '../model/receivedInvoice';
import { matchingSupplier, proposedSupplier, supplierMatchesQuery, type MinimaxSupplier } from './minimaxSupplier';
import { currencies } from './currencies';

const suppliers: MinimaxSupplier[] = [
  { CustomerId: 1, Name: 'Elektro d.o.o.', TaxNumber: 'SI55667788' },
  { CustomerId: 2, Name: 'Dobavitelj d.o.o.', TaxNumber: '12345678' },
  { CustomerId: 3, Name: 'Drugi Dobavitelj', TaxNumber: 'SI12345678' },
];

describe('the supplier matching an invoice', () => {
  it.each([
    { vatId: 'SI 12345678', id: 2 },
    { vatId: 'SI12345678', id: 2 },
    { vatId: '55667788', id: 1 },
    { vatId: 'SI-5566-7788', id: 1 },
    { vatId: 'SI99999999', id: null },
    { vatId: '', id: null },
    { vatId: 'SI', id: null },
    { vatId: null, id: null },
  ])('$vatId → $id', ({ vatId, id }) => {
    expect(matchingSupplier(suppliers, vatId)?.CustomerId ?? null).toBe(id);
  });

  it.each([
    { query: 'elek', ids: [1] },
    { query: 'DOBAV', ids: [2, 3] },
    { query: '5566', ids: [1] },
    { query: 'si1', ids: [3] },
    { query: '  ', ids: [1, 2, 3] },
  ])('the picker filter "$query" keeps $ids', ({ query, ids }) => {
    expect(suppliers.filter((supplier) => supplierMatchesQuery(supplier, query)).map((supplier) => supplier.CustomerId)).toEqual(ids);
  });
});

const extracted = (values: Record<string, string | null>): ExtractedField[] =>
  Object.entries(values).map(([name, value]) => ({ name, values: [{ value, x: -1, y: -1, width: -1, height: -1, page_number: -1 }] }));

describe('a new supplier proposed from the invoice', () => {
  it('takes the extracted address, the tax number without its country prefix', () => {
    expect(
      proposedSupplier(
        extracted({
          supplier_name: 'Novi dobavitelj d.o.o.',
          supplier_vat_id: 'SI 12345678 ',
          supplier_street_name: 'Dunajska cesta',
          supplier_street_number: '5a',
          supplier_postal_code: '1000',
          supplier_city: 'Ljubljana',
          supplier_country_code: 'HR',
          currency_code: 'USD',
        }),
      ),
    ).toEqual({
      name: 'Novi dobavitelj d.o.o.',
      tax_number: '12345678',
      street_and_number: 'Dunajska cesta 5a',
      postal_code: '1000',
      city: 'Ljubljana',
      country_code: 'HR',
      currency_code: 'USD',
    });
  });

  it.each([
    { fields: null, street: '', tax: '' },
    { fields: extracted({ supplier_street_number: '7', supplier_vat_id: '12345678' }), street: '7', tax: '12345678' },
    { fields: extracted({ supplier_street_name: 'Ulica', supplier_street_number: null, supplier_vat_id: 'si12345678' }), street: 'Ulica', tax: 'si12345678' },
  ])('falls back to Slovenia and euros; street "$street", tax number "$tax"', ({ fields, street, tax }) => {
    expect(proposedSupplier(fields)).toMatchObject({ street_and_number: street, tax_number: tax, country_code: 'SI', currency_code: 'EUR', name: '' });
  });
});

describe('the currency list of a new supplier', () => {
  const entry = (code: string) => currencies.find((currency) => currency.currency_code === code);

  it.each([
    ['BGN', 'лв.'],
    ['MKD', 'ден.'],
    ['PLN', 'zł'],
    ['CZK', 'Kč'],
    ['HUF', 'Ft'],
    ['EUR', '€'],
    ['USD', '$'],
    ['GGP', '£'],
  ])('shows %s with the symbol of its own country, %s', (code, symbol) => {
    expect(entry(code)?.symbolNative).toBe(symbol);
  });

  it('keeps the English symbol beside the native one', () => {
    expect(entry('BGN')).toMatchObject({ symbol: 'BGN', symbolNative: 'лв.', name: 'Bulgarian Lev' });
    expect(currencies).toHaveLength(170);
  });
});
