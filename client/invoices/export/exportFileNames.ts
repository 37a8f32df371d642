/** The files one export writes, by what they hold. */
export interface ExportFileNames {
  xml: string;
  pdf: string;
  envelope?: string;
}

// What Windows refuses in a file name; "/" and "\" would also make the name a path.
const refusedCharacters = /[<>:"/\\|?*\u0000-\u001f]/g;
const reservedStem = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

/**
 * `name` as a file system takes it, changed no more than needed: refused characters become "_",
 * a trailing dot or blank goes, and a device name such as "CON.pdf" gets a leading "_".
 */
export function safeFileName(name: string): string {
  let safe = name.replace(refusedCharacters, '_').replace(/[. ]+$/, '');
  if (reservedStem.test(safe.split('.')[0].trim())) safe = `_${safe}`;
  return safe || 'invoice';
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
