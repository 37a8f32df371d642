/** The currencies a new Minimax supplier may keep its books in, in code order. */
const codes = `AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BRL BSD BTN BWP BYN BZD CAD CDF CHF CKD
CLP CNY COP CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP EHP ERN ETB EUR FJD FKP FOK GBP GEL GGP GHS GIP GMD GNF GTQ GYD HKD HNL HRK
HTG HUF IDR ILS IMP INR IQD IRR ISK JEP JMD JOD JPY KES KGS KHR KID KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA
MKD MMK MNT MOP MRU MUR MVR MWK MXN MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PND PRB PYG QAR RON RSD RUB RWF
SAR SBD SCR SDG SEK SGD SHP SLL SLS SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD TVD TWD TZS UAH UGX USD UYU UZS VED
VES VND VUV WST XAF XCD XOF XPF YER ZAR ZMW ZWB ZWL`.split(/\s+/);

export interface Currency {
  currency_code: string;
  name: string;
  symbol: string;
  symbolNative: string;
}

// Local currencies that ISO 4217 does not list, so the platform's currency data cannot name them.
const unlisted: Record<string, Omit<Currency, 'currency_code'>> = {
  CKD: { name: 'Cook Islands dollar', symbol: '$', symbolNative: '$' },
  EHP: { name: 'Sahrawi peseta', symbol: 'Ptas.', symbolNative: 'Ptas.' },
  FOK: { name: 'Faroese króna', symbol: 'kr', symbolNative: 'kr' },
  GGP: { name: 'Guernsey pound', symbol: '£', symbolNative: '£' },
  IMP: { name: 'Manx pound', symbol: '£', symbolNative: '£' },
  JEP: { name: 'Jersey pound', symbol: '£', symbolNative: '£' },
  KID: { name: 'Kiribati dollar', symbol: '$', symbolNative: '$' },
  PND: { name: 'Pitcairn Islands dollar', symbol: '$', symbolNative: '$' },
  PRB: { name: 'Transnistrian ruble', symbol: 'р.', symbolNative: 'р.' },
  SLS: { name: 'Somaliland shilling', symbol: 'Sl', symbolNative: 'Sl' },
  TVD: { name: 'Tuvaluan dollar', symbol: '$', symbolNative: '$' },
  ZWB: { name: 'Zimbabwean bond note', symbol: '$', symbolNative: '$' },
};

function symbolOf(code: string, locale: string, display: 'symbol' | 'narrowSymbol'): string {
  const parts = new Intl.NumberFormat(locale, { style: 'currency', currency: code, currencyDisplay: display }).formatToParts(0);
  return parts.find((part) => part.type === 'currency')?.value ?? code;
}

/**
 * Where the currency is at home: an ISO 4217 code starts with its country's code, whose likely
 * language the locale data knows ("RS" gives Serbian in Cyrillic). Codes of no country (EUR, XAF)
 * are written as English writes them.
 */
function homeLocale(code: string): string {
  try {
    const home = new Intl.Locale('und', { region: code.slice(0, 2) }).maximize();
    return home.language === 'und' ? 'en' : `${home.language}-${home.region}`;
  } catch {
    return 'en';
  }
}

/** The symbol the currency's own country writes, e.g. "лв." for BGN, where English writes "BGN". */
export function nativeSymbolOf(code: string): string {
  return symbolOf(code, homeLocale(code), 'narrowSymbol');
}

const names = new Intl.DisplayNames(['en'], { type: 'currency' });

export const currencies: readonly Currency[] = codes.map((code) => ({
  currency_code: code,
  ...(unlisted[code] ?? { name: names.of(code) ?? code, symbol: symbolOf(code, 'en', 'symbol'), symbolNative: nativeSymbolOf(code) }),
}));
