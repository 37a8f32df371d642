import { createI18n } from 'vue-i18n';
import { messages, type MessageTree } from '../../locales/messages';
import { getLocale, type Locale } from './languages';
import { compileMessage } from './messageCompiler';

export { messages, type MessageTree };

/** The last segment of a key that neither language knows: better than the raw path on screen. */
export function lastSegment(key: string): string {
  return key.slice(key.lastIndexOf('.') + 1);
}

/** Slovenian is the fallback of English; a key neither has shows its last segment. */
export function createCatalogue(trees: Record<Locale, MessageTree>, locale: string) {
  return createI18n<false>({
    legacy: false,
    globalInjection: true,
    locale,
    fallbackLocale: 'sl',
    // The library types messages as its own compiled nodes; ours are the plain text trees it compiles.
    messages: trees as never,
    messageCompiler: compileMessage,
    missingWarn: false,
    fallbackWarn: false,
    missing: (missingIn, key) => (missingIn === 'sl' ? lastSegment(key) : undefined),
  });
}

export const catalogue = createCatalogue(messages, getLocale());

export const t = catalogue.global.t;
