import numeral from 'numeral';
import { setLocale as setValidationLocale } from '@vee-validate/i18n';
import { dayjs } from '../i18n/dates';
import type { Locale } from '../i18n/languages';
import { registerSlovenianNumbers } from './numeral';
import { installValidation } from './validation';

// Form checking and the formats of dates and numbers: every page but the sign-in page uses them,
// so they load with the first other page (see loadFormsAndFormats).
registerSlovenianNumbers();
installValidation();

export function applyLanguage(locale: Locale): void {
  setValidationLocale(locale);
  // Dates are read and written the Slovenian way in both languages.
  dayjs.locale('sl');
  numeral.locale(locale);
}
