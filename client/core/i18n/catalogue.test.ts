import { afterEach, describe, expect, it, vi } from 'vitest';
import { createCatalogue } from './catalogue';
import { assemble, featureParts, mergePart, startUpParts } from '../../locales/messages';
import { dayjs } from './dates';
import { parseMessage } from './messageCompiler';
import { getLocale } from './languages';
import { currentLocale, setLocale } from './setLocale';

const catalogueParts = [...startUpParts, ...(await featureParts('sl')), ...(await featureParts('en'))];
const messages = {
  sl: assemble(catalogueParts.filter((part) => part.language === 'sl')),
  en: assemble(catalogueParts.filter((part) => part.language === 'en')),
};

function keysOf(tree: object, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([key, value]) =>
    typeof value === 'object' && value !== null ? keysOf(value, `${prefix}${key}.`) : [`${prefix}${key}`],
  );
}

describe('message lookup', () => {
  const fixture = createCatalogue(
    {
      sl: { only_sl: { text: 'Samo slovensko' }, both: 'Oba', upload: 'Nalagam: {fileName}', at: "ime{'@'}domena", empty: '' },
      en: { both: 'Both', upload: 'Uploading file: {fileName}', at: "name{'@'}domain", empty: '' },
    },
    'en',
  );
  const { t } = fixture.global;

  it.each([
    ['both', {}, 'Both'],
    ['only_sl.text', {}, 'Samo slovensko'],
    ['modules.dashboard.nowhere_at_all', {}, 'nowhere_at_all'],
    ['upload', { fileName: 'racun.pdf' }, 'Uploading file: racun.pdf'],
    ['at', {}, 'name@domain'],
    ['empty', {}, ''],
  ])('t(%s) in English is %j', (key, params, expected) => {
    expect(t(key, params)).toBe(expected);
  });

  it('renders the password symbol message with its literal characters', () => {
    const { t: realT } = createCatalogue(messages, 'en').global;
    expect(realT('views.register.password_symbol')).toBe('One symbol !@#$%^&*()_+-=[]}{;\':|,<>/?"\\.');
  });

  it('holds the same keys in both languages', () => {
    expect(keysOf(messages.en).sort()).toEqual(keysOf(messages.sl).sort());
  });

  const folders = [...new Set(catalogueParts.map((part) => part.folder))];
  it.each(folders)('%s has both languages with the same keys', (folder) => {
    const keys = (language: string) => catalogueParts.filter((part) => part.folder === folder && part.language === language).flatMap((part) => keysOf(part.tree).sort());
    expect(keys('sl').length).toBeGreaterThan(0);
    expect(keys('en')).toEqual(keys('sl'));
  });

  it('puts the parts of the feature folders into the catalogue', () => {
    expect(folders).toEqual(expect.arrayContaining(['locales', 'desktop', 'invoices', 'administration/webhooks']));
    expect(createCatalogue(messages, 'en').global.t('modules.settings.webhooks')).toBe('Webhooks');
  });

  it.each([
    [{ a: { b: 'x' } }, { a: { b: 'y' } }, 'a.b'],
    [{ a: 'x' }, { a: { b: 'y' } }, 'a'],
    [{ a: { b: 'x' } }, { a: 'y' }, 'a'],
  ])('refuses %j and %j defining %s twice', (first, second, key) => {
    expect(() => mergePart(mergePart({}, first), second)).toThrow(`The text ${key} is defined twice`);
  });

  it('merges parts that share only groups', () => {
    expect(mergePart(mergePart({}, { a: { b: 'x' } }), { a: { c: 'y' } })).toEqual({ a: { b: 'x', c: 'y' } });
  });
});

describe('message syntax', () => {
  const texts = (tree: object): string[] => Object.values(tree).flatMap((value) => (typeof value === 'string' ? [value] : texts(value as object)));

  it.each(['sl', 'en'] as const)('every %s text uses only named values and quoted literals', (language) => {
    for (const text of texts(messages[language])) expect(() => parseMessage(text), text).not.toThrow();
  });

  it.each([
    ['{ name } and {count}', { name: 'Ana', count: 3 }, 'Ana and 3'],
    ["{'{'}{name}{'}'}", { name: 'x' }, '{x}'],
    ["{'it\\'s'} {'\\u00e8'}", {}, "it's è"],
    ['Missing: {name}.', {}, 'Missing: .'],
    ['100%{name}', { name: 7 }, '100%7'],
  ])('renders %s', (text, values, expected) => {
    expect(createCatalogue({ sl: { text }, en: { text } }, 'en').global.t('text', values)).toBe(expected);
  });

  it.each([
    ['one | many', '"|"'],
    ['see @:other.key', '"@"'],
    ['mail me at ana@example.com', '"@"'],
    ['{0} files', 'neither'],
    ['{name', 'neither'],
    ['a } b', 'unopened'],
  ])('refuses %s', (text, reason) => {
    expect(() => parseMessage(text)).toThrow(reason);
  });
});

describe('language choice', () => {
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each([
    [null, 'de-DE', 'sl'],
    [null, 'en-US', 'en'],
    [null, 'sl', 'sl'],
    ['en', 'sl-SI', 'en'],
  ])('stored %s with a browser in %s starts in %s', (stored, browser, expected) => {
    if (stored) localStorage.setItem('locale', stored);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(browser);
    expect(setLocale(getLocale())).toBe(expected);
    expect(localStorage.getItem('locale')).toBe(expected);
  });

  it('replaces an unknown stored language by Slovenian and keeps dates Slovenian in English', () => {
    localStorage.setItem('locale', 'de');
    expect(setLocale(getLocale())).toBe('sl');
    setLocale('en');
    expect(currentLocale()).toBe('en');
    expect(dayjs('2025-01-31').format('L')).toBe('31.01.2025');
  });
});
