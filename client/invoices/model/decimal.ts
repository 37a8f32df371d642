/**
 * Amounts travel as decimal text ("114.3600") or as JSON numbers; both are turned into whole
 * hundredths (bigint) before any arithmetic, so that 0.10 + 0.20 is 0.30 and never 0.30000000000000004.
 */
export type DecimalInput = string | number | null | undefined;

const decimalPattern = /^([+-])?(\d*)(?:\.(\d*))?(?:e([+-]?\d+))?$/i;

/** Whole hundredths of `input`, rounded half away from zero; null for text that is no number. */
export function toCents(input: DecimalInput): bigint | null {
  if (input === null || input === undefined) return null;
  if (typeof input === 'number' && !Number.isFinite(input)) return null;
  // String(number) gives the shortest text that reads back as the same number: 21.999 stays "21.999".
  const text = String(input).trim().replace(',', '.');
  const match = decimalPattern.exec(text);
  if (!match || (match[2] === '' && (match[3] ?? '') === '')) return null;
  const [, sign, whole, fraction = '', exponentText] = match;
  const exponent = Number(exponentText ?? 0);
  let digits = `${whole || '0'}${fraction}`;
  // Shift the point so that the value is `digits` hundredths plus the digits beyond them.
  let point = (whole || '0').length + exponent + 2;
  if (point < 0) {
    digits = '0'.repeat(-point) + digits;
    point = 0;
  }
  if (point > digits.length) digits = digits + '0'.repeat(point - digits.length);
  const kept = BigInt(digits.slice(0, point) || '0');
  const roundsUp = Number(digits[point] ?? '0') >= 5;
  const cents = roundsUp ? kept + 1n : kept;
  return sign === '-' ? -cents : cents;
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
