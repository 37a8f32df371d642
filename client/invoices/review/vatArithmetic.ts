/**
 * The VAT section's arithmetic, exact in decimals: the amounts are held as whole units of their
 * smallest decimal place (bigint), so 0.1 + 0.2 is 0.3 and 100.10 × 22 % is 22.022, never a
 * binary approximation. Results are unrounded, as the form shows them; two decimals are applied
 * only when the rows are sent.
 */

interface Exact {
  units: bigint;
  scale: number;
}

const numberPattern = /^([+-])?(\d*)(?:[.,](\d*))?$/;

/** An input's exact value; empty or unreadable input counts as zero. */
function exact(input: string | number | null | undefined): Exact {
  const text = input === null || input === undefined ? '' : String(input).trim();
  const plain = typeof input === 'number' && /e/i.test(text) ? input.toFixed(20) : text;
  const match = numberPattern.exec(plain);
  if (!match || (!match[2] && !match[3])) return { units: 0n, scale: 0 };
  const [, sign, whole = '', fraction = ''] = match;
  const units = BigInt(`${whole || '0'}${fraction}`);
  return { units: sign === '-' ? -units : units, scale: fraction.length };
}

function aligned(a: Exact, scale: number): bigint {
  return a.units * 10n ** BigInt(scale - a.scale);
}

function add(a: Exact, b: Exact): Exact {
  const scale = Math.max(a.scale, b.scale);
  return { units: aligned(a, scale) + aligned(b, scale), scale };
}

/** Plain decimal text without trailing zeros: 22.0220 → "22.022", 121.00 → "121". */
function text({ units, scale }: Exact): string {
  const negative = units < 0n;
  const digits = (negative ? -units : units).toString().padStart(scale + 1, '0');
  const whole = digits.slice(0, digits.length - scale);
  const fraction = digits.slice(digits.length - scale).replace(/0+$/, '');
  const result = fraction ? `${whole}.${fraction}` : whole;
  return negative && result !== '0' ? `-${result}` : result;
}

export type Amount = string | number | null | undefined;

/** VAT of a net amount at a rate in per cent, unrounded. */
export function vatOf(net: Amount, rate: Amount): string {
  const n = exact(net);
  const r = exact(rate);
  return text({ units: n.units * r.units, scale: n.scale + r.scale + 2 });
}

/** The sum of the amounts, unrounded. */
export function sum(...amounts: Amount[]): string {
  return text(amounts.map(exact).reduce(add, { units: 0n, scale: 0 }));
}

export interface VatRowAmounts {
  percentage: Amount;
  net: Amount;
  vat: Amount;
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
