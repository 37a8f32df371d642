export interface MaskedNumber {
  /** What the field shows: grouped thousands and the language's decimal mark. */
  masked: string;
  /** The same number with a decimal dot and no grouping, empty when nothing was typed. */
  plain: string;
}

const separators: Record<string, { thousands: string; decimal: string }> = {
  sl: { thousands: '.', decimal: ',' },
  en: { thousands: ',', decimal: '.' },
};

// Slovenian amounts are written the way German ones are (CLDR's Slovenian leaves four-digit
// amounts ungrouped, which accountants do not).
const formattingLocales: Record<string, string> = { sl: 'de-DE', en: 'en-US' };

/** The locale whose number format is the language's way of writing amounts. */
export const numberFormattingLocale = (locale: string) => formattingLocales[locale] ?? 'en-US';

function separatorsOf(locale: string) {
  return separators[locale] ?? separators.en;
}

function digitsOf(text: string): string {
  return text.replace(/\D/g, '');
}

/**
 * Masks typed text as an amount: at most two decimals, further ones are cut off rather than
 * rounded, because the user is typing them and rounding would change digits already on screen.
 */
export function maskNumber(typed: string, locale: string): MaskedNumber {
  const { thousands, decimal } = separatorsOf(locale);
  const text = typed.trim();
  const sign = text.startsWith('-') ? '-' : '';
  const decimalAt = text.indexOf(decimal);
  const hasDecimal = decimalAt >= 0;
  const integerDigits = digitsOf(hasDecimal ? text.slice(0, decimalAt) : text).replace(/^0+(?=\d)/, '');
  const fraction = hasDecimal ? digitsOf(text.slice(decimalAt + 1)).slice(0, 2) : '';
  const integer = integerDigits || (hasDecimal ? '0' : '');
  if (!integer) return { masked: sign, plain: '' };
  const grouped = integer.replace(/\B(?=(\d{3})+(?!\d))/g, thousands);
  return {
    masked: `${sign}${grouped}${hasDecimal ? decimal + fraction : ''}`,
    plain: `${sign}${integer}${fraction ? `.${fraction}` : ''}`,
  };
}

/** A stored amount as the field shows it when it arrives from outside: at least two decimals. */
export function formatNumber(value: unknown, locale: string): string {
  if (value === null || value === undefined || value === '') return '';
  const number = Number(value);
  if (Number.isNaN(number)) return String(value);
  return new Intl.NumberFormat(numberFormattingLocale(locale), { minimumFractionDigits: 2, maximumFractionDigits: 10 }).format(number);
}
