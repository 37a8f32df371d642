import numeral from 'numeral';
import { dayjs } from '../i18n/dates';
import { isEmailOrEmpty, isEmpty, isFilled } from './basicRules';

/** One value of a document field, as the value-list inputs hold them. */
export interface FieldValue {
  value?: unknown;
}

export type RuleParams = readonly unknown[] | undefined;
export type Rule = (value: unknown, params?: RuleParams) => boolean;

export const passwordSymbols = '!@#$%^&*()_+-=[]{};\':"\\|,.<>/?';

export const dateFormat = 'DD.MM.YYYY';
export const serviceDateFormat = 'YYYY-MM-DD';

/** The separate conditions of a password, in the order the requirement checklist shows them. */
export function passwordRequirements(password: string) {
  return {
    minLength: password.length >= 8,
    numeric: /[0-9]/.test(password),
    symbol: [...password].some((c) => passwordSymbols.includes(c)),
    uppercase: /[A-Z]/.test(password),
    lowercase: /[a-z]/.test(password),
  };
}

export function isStrictDate(text: unknown, format: string): boolean {
  return typeof text === 'string' && dayjs(text, format, true).isValid();
}

/**
 * A number written the way the language writes it: optional sign, digits optionally grouped by
 * thousands, optional decimal part. Credit notes carry negative amounts, so the sign is allowed.
 */
export function isLocalisedDecimal(text: string, locale: string): boolean {
  const data = numeral.localeData(locale) ?? numeral.localeData('en');
  const thousands = escapeRegExp(data.delimiters.thousands);
  const decimal = escapeRegExp(data.delimiters.decimal);
  const pattern = new RegExp(`^[-+]?(\\d+|\\d{1,3}(${thousands}\\d{3})+)(${decimal}\\d+)?$`);
  return pattern.test(text.trim());
}

function isAbsoluteUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function everyFilledValue(value: unknown, check: (text: string) => boolean): boolean {
  const entries = Array.isArray(value) ? (value as FieldValue[]) : [];
  return entries.every((entry) => isEmpty(entry?.value) || check(String(entry.value)));
}

export function createRules(currentLocale: () => string): Record<string, Rule> {
  return {
    required: isFilled,
    email: isEmailOrEmpty,
    url: (value) => isEmpty(value) || (typeof value === 'string' && isAbsoluteUrl(value)),
    confirmed: (value, params) => String(value ?? '') === String(params?.[0] ?? ''),
    password: (value) => isEmpty(value) || Object.values(passwordRequirements(String(value))).every(Boolean),
    numbers_only: (value) => isEmpty(value) || /^[0-9]+$/.test(String(value)),
    dmy_date: (value) => everyFilledValue(value, (text) => isStrictDate(text, serviceDateFormat)),
    dmy_datepicker_date: (value) => isEmpty(value) || isStrictDate(value, dateFormat),
    date_gte: (value, params) => {
      const other = params?.[0];
      if (isEmpty(value) || typeof other !== 'string' || other.length < 10 || !isStrictDate(other, dateFormat)) return true;
      return !dayjs(String(value), dateFormat, true).isBefore(dayjs(other, dateFormat, true));
    },
    decimal: (value) => everyFilledValue(value, (text) => isLocalisedDecimal(text, currentLocale())),
  };
}
