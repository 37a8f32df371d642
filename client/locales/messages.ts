import type { Locale } from '../core/i18n/languages';
import sl from './sl.json';
import en from './en.json';
import desktopSl from '../desktop/locales/sl.json';
import desktopEn from '../desktop/locales/en.json';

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

export function assemble(parts: readonly CataloguePart[]): MessageTree {
  return parts.reduce((tree, part) => mergePart(tree, part.tree), {} as MessageTree);
}

/**
 * The texts a page may show before anyone has signed in: the shared ones and the desktop host's
 * (its updater can speak on the sign-in page). They come with the first download, in both languages.
 */
export const startUpParts: CataloguePart[] = [
  { folder: 'locales', language: 'sl', tree: sl },
  { folder: 'locales', language: 'en', tree: en },
  { folder: 'desktop', language: 'sl', tree: desktopSl },
  { folder: 'desktop', language: 'en', tree: desktopEn },
];

// Each feature folder brings its own texts: a new folder with a `locales/` needs no change here.
const featureFiles = import.meta.glob<MessageTree>(['../*/locales/*.json', '!../desktop/locales/*.json', '../administration/*/locales/*.json'], {
  import: 'default',
});

/** The features' texts in one language, fetched when a signed-in page first needs them. */
export function featureParts(language: Locale): Promise<CataloguePart[]> {
  const files = Object.entries(featureFiles).filter(([file]) => file.endsWith(`/${language}.json`));
  return Promise.all(
    files.map(async ([file, load]) => {
      const [, folder] = /^\.\.\/(.+)\/locales\/(sl|en)\.json$/.exec(file) ?? [];
      if (!folder) throw new Error(`${file} is not a catalogue of a known language`);
      return { folder, language, tree: await load() };
    }),
  );
}
