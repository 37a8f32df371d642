/**
 * The VAT section's arithmetic, exact in decimals (the invoice's one `Decimal`), so 0.1 + 0.2
 * is 0.3 and 100.10 × 22 % is 22.022, never a binary approximation. Results are unrounded, as the form shows them; two decimals are applied
 * only when the rows are sent.
 */
import { decimalOrZero, plainText, product, sumOf, type DecimalInput } from '../model/decimal';

/** VAT of a net amount at a rate in per cent, unrounded. */
export function vatOf(net: DecimalInput, rate: DecimalInput): string {
  const vat = product(decimalOrZero(net), decimalOrZero(rate));
  return plainText({ units: vat.units, scale: vat.scale + 2 });
}

/** The sum of the amounts, unrounded. */
export function sum(...amounts: DecimalInput[]): string {
  return plainText(sumOf(amounts));
}

export interface VatRowAmounts {
  percentage: DecimalInput;
  net: DecimalInput;
  vat: DecimalInput;
}

/** A row after its rate or net amount changed: VAT follows from them, gross from net and VAT. */
export function withRecomputedVat<Row extends VatRowAmounts>(row: Row): Row & { vat: string; gross: string } {
  const vat = vatOf(row.net, row.percentage);
  return { ...row, vat, gross: sum(row.net, vat) };
}

/** A row after its VAT was typed: gross follows, the rate stays as it is. */
export function withTypedVat<Row extends VatRowAmounts>(row: Row): Row & { gross: string } {
  return { ...row, gross: sum(row.net, row.vat) };
}

/** The totals the form's total fields take over from the rows. */
export function vatTotals(rows: readonly VatRowAmounts[]): { net: string; vat: string; gross: string } {
  const net = sum(...rows.map((row) => row.net));
  const vat = sum(...rows.map((row) => row.vat));
  return { net, vat, gross: sum(net, vat) };
}
