import type { Locale } from '../core/i18n/languages';
import en from './en.json';
import sl from './sl.json';

export interface MessageTree {
  [key: string]: string | MessageTree;
}

/** One language's texts of one folder: the shared ones here, or a feature's own `locales/`. */
export interface CataloguePart {
  folder: string;
  language: Locale;
  tree: MessageTree;
}

/**
 * Folds `part` into `into`. Two parts that define the same text would silently hide one of them,
 * so that is refused: a text two features show lives in the shared catalogue.
 */
export function mergePart(into: MessageTree, part: MessageTree, path = ''): MessageTree {
  for (const [key, value] of Object.entries(part)) {
    const existing = into[key];
    const at = `${path}${key}`;
    if (typeof value === 'string' || typeof existing === 'string') {
      if (existing !== undefined) throw new Error(`The text ${at} is defined twice`);
      into[key] = value;
    } else {
      into[key] = mergePart(existing ?? {}, value, `${at}.`);
    }
  }
  return into;
}

// Each feature folder brings its own texts: a new folder with a `locales/` needs no change here.
const featureFiles = import.meta.glob<MessageTree>(['../*/locales/*.json', '../administration/*/locales/*.json'], { eager: true, import: 'default' });

export const catalogueParts: CataloguePart[] = [
  { folder: 'locales', language: 'sl', tree: sl },
  { folder: 'locales', language: 'en', tree: en },
  ...Object.entries(featureFiles).map(([file, tree]) => {
    const [, folder, language] = /^\.\.\/(.+)\/locales\/(sl|en)\.json$/.exec(file) ?? [];
    if (!folder) throw new Error(`${file} is not a catalogue of a known language`);
    return { folder, language: language as Locale, tree };
  }),
];

function assemble(language: Locale): MessageTree {
  return catalogueParts.filter((part) => part.language === language).reduce((tree, part) => mergePart(tree, part.tree), {} as MessageTree);
}

/** Every text of the client, by language. */
export const messages: Record<Locale, MessageTree> = { sl: assemble('sl'), en: assemble('en') };
