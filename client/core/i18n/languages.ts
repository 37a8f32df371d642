export type Locale = 'sl' | 'en';

export interface Language {
  name: string;
  code: Locale;
}

export const languages: readonly Language[] = Object.freeze([
  { name: 'Slovenščina', code: 'sl' },
  { name: 'English', code: 'en' },
]);

export const localeStorageKey = 'locale';

export function isLocale(value: unknown): value is Locale {
  return value === 'sl' || value === 'en';
}

/** The stored language, else the browser's when we speak it, else Slovenian. */
export function getLocale(): string {
  const stored = readStoredLocale();
  if (stored) return stored;
  const browser = (globalThis.navigator?.language ?? '').split('-')[0];
  return isLocale(browser) ? browser : 'sl';
}

function readStoredLocale(): string | null {
  try {
    return localStorage.getItem(localeStorageKey);
  } catch {
    return null;
  }
}
