/**
 * Amounts travel as decimal text ("114.3600", "12,5") or as JSON numbers. Every calculation reads
 * them into one exact `Decimal`, whole units of its last decimal place as a bigint, so that
 * 0.1 + 0.2 is 0.3 and never 0.30000000000000004.
 */
export type DecimalInput = string | number | null | undefined;

/** The value `units` × 10^-`scale`, exactly; `scale` is never negative. */
export interface Decimal {
  units: bigint;
  scale: number;
}

const decimalPattern = /^([+-])?(\d*)(?:[.,](\d*))?(?:e([+-]?\d+))?$/i;
// Far beyond any amount; keeps a typed "1e999999999" from asking for a billion digits.
const largestExponent = 400;

/** The exact value of `input`; null for empty input and for text that is no number. */
export function parseDecimal(input: DecimalInput): Decimal | null {
  if (input === null || input === undefined) return null;
  if (typeof input === 'number' && !Number.isFinite(input)) return null;
  // String(number) gives the shortest text that reads back as the same number: 21.999 stays "21.999".
  const match = decimalPattern.exec(String(input).trim());
  if (!match || (!match[2] && !match[3])) return null;
  const [, sign, whole, fraction = '', exponentText = '0'] = match;
  const exponent = Number(exponentText);
  if (Math.abs(exponent) > largestExponent) return null;
  let units = BigInt(`${whole || '0'}${fraction}`);
  let scale = fraction.length - exponent;
  if (scale < 0) {
    units *= 10n ** BigInt(-scale);
    scale = 0;
  }
  return { units: sign === '-' ? -units : units, scale };
}

/** The exact value of `input`, where empty or unreadable input counts as zero. */
export function decimalOrZero(input: DecimalInput): Decimal {
  return parseDecimal(input) ?? { units: 0n, scale: 0 };
}

function unitsAt(value: Decimal, scale: number): bigint {
  return value.units * 10n ** BigInt(scale - value.scale);
}

/** The exact sum of the inputs; empty or unreadable ones count as zero. */
export function sumOf(inputs: readonly DecimalInput[]): Decimal {
  return inputs.map(decimalOrZero).reduce((total, value) => {
    const scale = Math.max(total.scale, value.scale);
    return { units: unitsAt(total, scale) + unitsAt(value, scale), scale };
  }, decimalOrZero(0));
}

/** The exact product of two values. */
export function product(a: Decimal, b: Decimal): Decimal {
  return { units: a.units * b.units, scale: a.scale + b.scale };
}

/** Plain decimal text without trailing zeros: 22.0220 → "22.022", 121.00 → "121". */
export function plainText({ units, scale }: Decimal): string {
  const negative = units < 0n;
  const digits = (negative ? -units : units).toString().padStart(scale + 1, '0');
  const whole = digits.slice(0, digits.length - scale);
  const fraction = digits.slice(digits.length - scale).replace(/0+$/, '');
  const text = fraction ? `${whole}.${fraction}` : whole;
  return negative && text !== '0' ? `-${text}` : text;
}

/** Whole hundredths of `input`, rounded half away from zero; null for text that is no number. */
export function toCents(input: DecimalInput): bigint | null {
  const value = parseDecimal(input);
  if (!value) return null;
  if (value.scale <= 2) return unitsAt(value, 2);
  const divisor = 10n ** BigInt(value.scale - 2);
  const magnitude = value.units < 0n ? -value.units : value.units;
  const cents = magnitude / divisor + (2n * (magnitude % divisor) >= divisor ? 1n : 0n);
  return value.units < 0n ? -cents : cents;
}

/** `cents` as decimal text with exactly two decimals: 2200n → "22.00". */
export function formatCents(cents: bigint): string {
  const negative = cents < 0n;
  const magnitude = negative ? -cents : cents;
  const whole = magnitude / 100n;
  const fraction = (magnitude % 100n).toString().padStart(2, '0');
  return `${negative ? '-' : ''}${whole}.${fraction}`;
}

/** `input` rounded to two decimals as text; empty or unreadable input counts as zero. */
export function toTwoDecimals(input: DecimalInput): string {
  return formatCents(toCents(input) ?? 0n);
}

/** The sum of the inputs, each first rounded to two decimals, as two-decimal text. */
export function sumTwoDecimals(...inputs: DecimalInput[]): string {
  return formatCents(inputs.reduce<bigint>((sum, input) => sum + (toCents(input) ?? 0n), 0n));
}
