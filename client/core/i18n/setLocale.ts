import numeral from 'numeral';
import { setLocale as setValidationLocale } from '@vee-validate/i18n';
import { catalogue, featureTextsWanted, loadFeatureTexts } from './catalogue';
import { logger } from '../logger';
import { dayjs } from './dates';
import { isLocale, localeStorageKey, type Locale } from './languages';
import { vuetify } from '../plugins/vuetify';

/** Switches every language-aware layer at once; anything but a language we speak means Slovenian. */
export function setLocale(requested: string): Locale {
  const locale: Locale = isLocale(requested) ? requested : 'sl';
  try {
    localStorage.setItem(localeStorageKey, locale);
  } catch {
    // Private windows may refuse storage; the language still applies to this page.
  }
  catalogue.global.locale.value = locale;
  // Until they arrive, a signed-in page shows the features' Slovenian texts.
  if (featureTextsWanted()) loadFeatureTexts(locale).catch((error: unknown) => logger.error({ error }, 'Texts of the new language could not be loaded'));
  setValidationLocale(locale);
  // Dates are read and written the Slovenian way in both languages.
  dayjs.locale('sl');
  vuetify.locale.current.value = locale;
  numeral.locale(locale);
  return locale;
}

export function currentLocale(): Locale {
  return catalogue.global.locale.value as Locale;
}
