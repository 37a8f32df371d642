import { catalogue, featureTextsWanted, loadFeatureTexts } from './catalogue';
import { logger } from '../logger';
import { loadOnce } from '../loading/loadOnce';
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
  vuetify.locale.current.value = locale;
  formsAndFormats?.applyLanguage(locale);
  return locale;
}

let formsAndFormats: typeof import('../plugins/formsAndFormats') | null = null;
const loadFormsAndFormatsModule = loadOnce(() => import('../plugins/formsAndFormats').then((module) => (formsAndFormats = module)));

/**
 * Form checking and the formats of dates and numbers, in the current language, loaded once: every
 * page but the sign-in page waits for them.
 */
export function loadFormsAndFormats(): Promise<void> {
  return loadFormsAndFormatsModule().then((module) => module.applyLanguage(currentLocale()));
}

export function currentLocale(): Locale {
  return catalogue.global.locale.value as Locale;
}
