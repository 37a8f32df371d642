/**
 * The page lists of the splitting page: "1-3, 5, 8-10" names pages 1, 2, 3, 5, 8, 9 and 10. A range
 * row is the list "from-to"; saved and sent documents are named after their list.
 */

export interface PageRange {
  from: number;
  to: number;
}

export type PageListProblem =
  | { key: 'modules.document_splitting.invalid_format_error' }
  | { key: 'modules.document_splitting.end_page_error' }
  | { key: 'modules.document_splitting.pages_between_error'; params: { pages: number } };

// A page or "start-end", items separated by commas with blanks allowed after them.
const listPattern = /^\d+(?:-\d+)?(?:,\s*\d+(?:-\d+)?)*$/;

/** The items of a list known to be well formed, in the order written. */
function itemsOf(list: string): PageRange[] {
  return list
    .split(',')
    .map((item) => item.trim().split('-').map(Number))
    .map(([from, to]) => ({ from, to: to ?? from }));
}

export function isWellFormed(list: string): boolean {
  return listPattern.test(list.trim());
}

/** Why `list` cannot be cut from a document of `pageCount` pages, or null when it can (or is empty). */
export function pageListProblem(list: string, pageCount: number): PageListProblem | null {
  const text = list.trim();
  if (text === '') return null;
  if (!listPattern.test(text)) return { key: 'modules.document_splitting.invalid_format_error' };
  for (const item of itemsOf(text)) {
    if (item.to < item.from) return { key: 'modules.document_splitting.end_page_error' };
    if (item.from < 1 || item.to > pageCount) return { key: 'modules.document_splitting.pages_between_error', params: { pages: pageCount } };
  }
  return null;
}

/** Every page the list names, each once, ascending: "5-7, 1" gives 1, 5, 6, 7. */
export function pagesOf(list: string): number[] {
  if (!isWellFormed(list)) throw new Error(`"${list}" is not a page list`);
  const pages = new Set<number>();
  for (const { from, to } of itemsOf(list.trim())) {
    for (let page = from; page <= to; page++) pages.add(page);
  }
  return [...pages].sort((a, b) => a - b);
}

export const rangeList = (range: PageRange) => `${range.from}-${range.to}`;

export type DocumentPrefix = 'split' | 'extracted';

/** A saved document: "split_1-3_scan.pdf"; blanks of a typed list are left out. */
export const savedDocumentName = (prefix: DocumentPrefix, list: string, fileName: string) => `${prefix}_${list.replace(/\s+/g, '')}_${fileName}`;

/** A document sent for processing keeps the list as the user typed it. */
export const sentDocumentName = (prefix: DocumentPrefix, list: string, fileName: string) => `${prefix}_${list}_${fileName}`;

/** The archive of several saved documents: "split_documents_scan.zip". */
export const archiveName = (prefix: DocumentPrefix, fileName: string) => `${prefix}_documents_${fileName.replace(/\.pdf$/i, '')}.zip`;
