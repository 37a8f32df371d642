import { configure, defineRule } from 'vee-validate';
import { localize } from '@vee-validate/i18n';
import { createRules } from '../validation/rules';
import { messages } from '../i18n/catalogue';
import { currentLocale } from '../i18n/setLocale';

/** The library's generic text; Slovenian deliberately has none, so it reads "<field> is not valid". */
const englishGenericMessage = 'The {field} is not valid';

export function installValidation(): void {
  for (const [name, rule] of Object.entries(createRules(currentLocale))) {
    defineRule(name, (value: unknown, params: unknown[] | Record<string, unknown> | undefined) =>
      rule(value, Array.isArray(params) ? params : undefined),
    );
  }
  configure({
    generateMessage: localize({
      sl: { messages: { ...(messages.sl.validation_messages as Record<string, string>) } },
      en: { messages: { _default: englishGenericMessage, ...(messages.en.validation_messages as Record<string, string>) } },
    }),
  });
}
