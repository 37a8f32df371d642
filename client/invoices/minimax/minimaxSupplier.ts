import type { ExtractedField } from '../model/receivedInvoice';

/** A supplier of the unit's Minimax organisation, with the names Minimax gives its members. */
export interface MinimaxSupplier {
  CustomerId: string | number;
  Name: string;
  TaxNumber: string;
}

/** A supplier to create in Minimax; every member is required. */
export interface NewMinimaxSupplier {
  name: string;
  tax_number: string;
  street_and_number: string;
  postal_code: string;
  city: string;
  country_code: string;
  currency_code: string;
}

const digitsOf = (text: string | null | undefined) => (text ?? '').replace(/\D/g, '');

/** The supplier whose tax number has the digits of the invoice's supplier VAT id; none for an empty id. */
export function matchingSupplier(suppliers: readonly MinimaxSupplier[], supplierVatId: string | null | undefined): MinimaxSupplier | null {
  const wanted = digitsOf(supplierVatId);
  if (!wanted) return null;
  return suppliers.find((supplier) => digitsOf(supplier.TaxNumber) === wanted) ?? null;
}

/** How the picker lists a supplier. */
export const supplierTitle = (supplier: MinimaxSupplier) => `${supplier.Name} (${supplier.TaxNumber})`;

/** The picker's filter: a case-insensitive piece of the name or the tax number. */
export function supplierMatchesQuery(supplier: MinimaxSupplier, query: string): boolean {
  const wanted = query.trim().toLowerCase();
  return !wanted || supplier.Name.toLowerCase().includes(wanted) || supplier.TaxNumber.toLowerCase().includes(wanted);
}

function firstValue(fields: readonly ExtractedField[], name: string): string {
  const value = fields.find((field) => field.name === name)?.values?.[0]?.value;
  return value === null || value === undefined ? '' : String(value).trim();
}

/** A new supplier proposed from what extraction read of the invoice's supplier. */
export function proposedSupplier(fields: readonly ExtractedField[] | null | undefined): NewMinimaxSupplier {
  const read = (name: string) => firstValue(fields ?? [], name);
  return {
    name: read('supplier_name'),
    tax_number: read('supplier_vat_id').replace(/^[A-Z]{2}/, '').trim(),
    street_and_number: [read('supplier_street_name'), read('supplier_street_number')].filter(Boolean).join(' '),
    postal_code: read('supplier_postal_code'),
    city: read('supplier_city'),
    country_code: read('supplier_country_code') || 'SI',
    currency_code: read('currency_code') || 'EUR',
  };
}
