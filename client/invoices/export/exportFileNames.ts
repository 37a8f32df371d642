/** The files one export writes, by what they hold. */
export interface ExportFileNames {
  xml: string;
  pdf: string;
  envelope?: string;
}

// The rule the service and the desktop host clean names by too; all three are tested against
// test-cases/file-names.json. Characters a file system refuses ("/" and "\\" would also make the
// name a path), and Windows' device names, which no folder may hold as files.
const refusedCharacters = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;
const deviceStem = /^(con|prn|aux|nul|conin\$|conout\$|com[0-9¹²³]|lpt[0-9¹²³])$/i;
const maxBytes = 160;
const maxExtensionBytes = 16;

const encoder = new TextEncoder();
const utf8Length = (text: string) => encoder.encode(text).length;
const withoutEndingDotsAndBlanks = (text: string) => text.replace(/[. ]+$/, '');

/** At most `budget` bytes of UTF-8 of `text`, ending at a whole character. */
function cutToBytes(text: string, budget: number): string {
  let cut = '';
  let used = 0;
  for (const character of text) {
    used += utf8Length(character);
    if (used > budget) break;
    cut += character;
  }
  return cut;
}

/**
 * `name` as every file system takes it, changed no more than needed: refused characters become
 * "_", dots and blanks at the ends go, a device name such as "CON.pdf" gets a leading "_", and a
 * name over 160 bytes is cut, keeping its extension. Empty when nothing is left.
 */
export function cleanFileName(name: string): string {
  let clean = withoutEndingDotsAndBlanks(name.replace(refusedCharacters, '_')).replace(/^[. ]+/, '');
  if (deviceStem.test(clean.split('.')[0].replace(/ +$/, ''))) clean = `_${clean}`;
  if (utf8Length(clean) > maxBytes) {
    const dot = clean.lastIndexOf('.');
    const extension = dot > 0 && utf8Length(clean.slice(dot + 1)) <= maxExtensionBytes ? clean.slice(dot) : '';
    const base = extension ? clean.slice(0, dot) : clean;
    clean = withoutEndingDotsAndBlanks(cutToBytes(base, maxBytes - utf8Length(extension)) + extension);
  }
  return clean;
}

/** The name an export's files are written under; "invoice" when nothing of it is left. */
export function safeFileName(name: string): string {
  return cleanFileName(name) || 'invoice';
}

/** The names of the export of a document called `fileName`, before any "(n)" is added. */
export function exportFileNames(fileName: string, withEnvelope: boolean): ExportFileNames {
  const name = safeFileName(fileName);
  const isPdf = name.toLowerCase().endsWith('.pdf');
  const base = isPdf ? name.slice(0, -'.pdf'.length) : name;
  return {
    xml: `${base}.xml`,
    pdf: isPdf ? name : `${base}.pdf`,
    ...(withEnvelope ? { envelope: `${base}_ENVELOPE.xml` } : {}),
  };
}

function splitExtension(name: string): { stem: string; extension: string } {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? { stem: name, extension: '' } : { stem: name.slice(0, dot), extension: name.slice(dot) };
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * The name after the highest "stem(n).ext" among `taken`: gaps are not filled, so a file that
 * was moved away never has its name given to a newer export.
 */
export function numberedName(wanted: string, taken: readonly string[]): string {
  const { stem, extension } = splitExtension(wanted);
  const numbered = new RegExp(`^${escapeRegExp(stem)}\\((\\d+)\\)${escapeRegExp(extension)}$`);
  const highest = taken.reduce((most, name) => Math.max(most, Number(numbered.exec(name)?.[1] ?? 0)), 0);
  return `${stem}(${highest + 1})${extension}`;
}
