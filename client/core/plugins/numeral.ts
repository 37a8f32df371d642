import numeral from 'numeral';

let registered = false;

/** Slovenian number conventions: decimal comma, dot between thousands. */
export function registerSlovenianNumbers(): void {
  if (registered) return;
  registered = true;
  numeral.register('locale', 'sl', {
    delimiters: { thousands: '.', decimal: ',' },
    abbreviations: { thousand: 'k', million: 'mio', billion: 'mrd', trillion: 'bil' },
    ordinal: () => '.',
    currency: { symbol: '€' },
  });
}
