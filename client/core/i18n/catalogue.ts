import { ref, shallowReactive, type App } from 'vue';
import { assemble, featureParts, mergePart, startUpParts, type MessageTree } from '../../locales/messages';
import { getLocale, type Locale } from './languages';
import { compileMessage, type MessageValues } from './messageCompiler';
import { loadOnce } from '../loading/loadOnce';

export type { MessageTree };
export type Translate = (key: string, values?: MessageValues) => string;

declare module 'vue' {
  interface ComponentCustomProperties {
    $t: Translate;
  }
}

/** The last segment of a key that neither language knows: better than the raw path on screen. */
export function lastSegment(key: string): string {
  return key.slice(key.lastIndexOf('.') + 1);
}

function textAt(tree: MessageTree | undefined, key: string): string | undefined {
  let node: MessageTree | string | undefined = tree;
  for (const segment of key.split('.')) node = typeof node === 'object' ? node[segment] : undefined;
  return typeof node === 'string' ? node : undefined;
}

/** Slovenian is the fallback of English; a key neither has shows its last segment. */
export function createCatalogue(trees: Partial<Record<Locale, MessageTree>>, initial: string) {
  const locale = ref(initial);
  // Read by every translation, so pages show texts added later without being told.
  const texts = shallowReactive<Partial<Record<string, MessageTree>>>({ ...trees });
  const t: Translate = (key, values = {}) => {
    for (const language of locale.value === 'sl' ? ['sl'] : [locale.value, 'sl']) {
      const text = textAt(texts[language], key);
      if (text !== undefined) return compileMessage(text)(values);
    }
    return lastSegment(key);
  };
  const global = {
    locale,
    t,
    /** Adds a language's texts to those it has; a text defined twice is refused. */
    addTexts(language: Locale, tree: MessageTree): void {
      texts[language] = mergePart(mergePart({}, texts[language] ?? {}), tree);
    },
  };
  return {
    global,
    install(app: App): void {
      app.config.globalProperties.$t = t;
    },
  };
}

export const catalogue = createCatalogue(
  {
    sl: assemble(startUpParts.filter((part) => part.language === 'sl')),
    en: assemble(startUpParts.filter((part) => part.language === 'en')),
  },
  getLocale(),
);

export const t = catalogue.global.t;

/** The translation and the language, for components and composables. */
export function useI18n() {
  return catalogue.global;
}

const textsOf = (language: Locale) => loadOnce(() => featureParts(language).then((parts) => catalogue.global.addTexts(language, assemble(parts))));
const featureTexts: Record<Locale, () => Promise<void>> = { sl: textsOf('sl'), en: textsOf('en') };
let featuresAskedFor = false;

/** The features' texts of `language`, added once; the sign-in pages never need them. */
export function loadFeatureTexts(language: Locale): Promise<void> {
  featuresAskedFor = true;
  return featureTexts[language]();
}

/** Whether a signed-in page has asked for the features' texts, so a new language brings them too. */
export function featureTextsWanted(): boolean {
  return featuresAskedFor;
}
