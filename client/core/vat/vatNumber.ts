export interface VatNumber {
  country: string;
  digits: string;
}

/** Letters (possibly none) then at least six digits; a number without letters is taken as Slovenian. */
export function parseVatNumber(vatId: string): VatNumber | undefined {
  const match = /^([A-Za-z]*)(\d{6,})$/.exec(vatId);
  return match ? { country: match[1].toUpperCase() || 'SI', digits: match[2] } : undefined;
}

/** The service's register knows Slovenian companies only, whose numbers have exactly eight digits. */
export function isLookedUpInRegister({ country, digits }: VatNumber): boolean {
  return country === 'SI' && digits.length === 8;
}
