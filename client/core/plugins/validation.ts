import { configure, defineRule } from 'vee-validate';
import { localize } from '@vee-validate/i18n';
import { createRules } from '../validation/rules';
import { startUpParts } from '../../locales/messages';
import { catalogue } from '../i18n/catalogue';

/** The library's generic text; Slovenian deliberately has none, so it reads "<field> is not valid". */
const englishGenericMessage = 'The {field} is not valid';

/** The rules' texts are shared ones, so they are there before any feature's. */
function validationMessages(language: string): Record<string, string> {
  const shared = startUpParts.find((part) => part.folder === 'locales' && part.language === language);
  return { ...(shared?.tree.validation_messages as Record<string, string>) };
}

export function installValidation(): void {
  for (const [name, rule] of Object.entries(createRules(() => catalogue.global.locale.value))) {
    defineRule(name, (value: unknown, params: unknown[] | Record<string, unknown> | undefined) =>
      rule(value, Array.isArray(params) ? params : undefined),
    );
  }
  configure({
    generateMessage: localize({
      sl: { messages: validationMessages('sl') },
      en: { messages: { _default: englishGenericMessage, ...validationMessages('en') } },
    }),
  });
}
