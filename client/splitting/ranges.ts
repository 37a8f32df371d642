import type { PageRange } from './pageList';

/**
 * How the range keys and buttons change the custom ranges. Each rule returns a new list, so the page
 * can hold its ranges in one ref and a test can state the rule as a table.
 */

/** "Add new range": 1 to the current page first, then the current page alone. */
export function addRange(ranges: readonly RangeInput[], page: number): RangeInput[] {
  return [...ranges, ranges.length === 0 ? { from: 1, to: page } : { from: page, to: page }];
}

/**
 * S on page p closes an open last range (one that covers at most one page, or ends on p) just before
 * p, never below its own start or page 1, and opens p–p.
 */
export function startRange(ranges: readonly RangeInput[], page: number): RangeInput[] {
  const next = [...ranges];
  const last = next.at(-1);
  // A row whose end the user emptied counts as open.
  if (last && (last.to === null || last.to <= (last.from ?? 0) || last.to === page)) {
    next[next.length - 1] = { ...last, to: Math.max(1, page - 1, last.from ?? 1) };
  }
  next.push({ from: page, to: page });
  return next;
}

/** E on page p ends the last range there, or makes the first range 1–p. */
export function endRange(ranges: readonly RangeInput[], page: number): RangeInput[] {
  if (ranges.length === 0) return [{ from: 1, to: page }];
  return [...ranges.slice(0, -1), { ...ranges[ranges.length - 1], to: page }];
}

export const deleteLastRange = (ranges: readonly RangeInput[]) => ranges.slice(0, -1);

export const deleteRangeAt = (ranges: readonly RangeInput[], index: number) => ranges.filter((_range, at) => at !== index);

/** A typed start above the end pulls the end along. */
export function withFrom(range: RangeInput, from: number | null): RangeInput {
  return { from, to: from !== null && range.to !== null && from > range.to ? from : range.to };
}

/** ⌈n / s⌉ ranges of s pages each, the last one shorter: 10 pages by 3 give 1–3, 4–6, 7–9, 10–10. */
export function fixedRanges(pageCount: number, pagesPerDocument: number): PageRange[] {
  if (!(pageCount >= 1) || !(pagesPerDocument >= 1)) return [];
  const size = Math.floor(pagesPerDocument);
  return Array.from({ length: Math.ceil(pageCount / size) }, (_, k) => ({ from: k * size + 1, to: Math.min((k + 1) * size, pageCount) }));
}

/** A row as the user may leave it while typing: either end can be empty. */
export interface RangeInput {
  from: number | null;
  to: number | null;
}

export type RangeProblem =
  | { key: 'validation_messages.required' }
  | { key: 'modules.document_splitting.end_page_error' }
  | { key: 'modules.document_splitting.pages_between_error'; params: { pages: number } };

function pageProblem(page: number | null, pageCount: number): RangeProblem | null {
  if (page === null || Number.isNaN(page)) return { key: 'validation_messages.required' };
  if (!Number.isInteger(page) || page < 1 || page > pageCount) return { key: 'modules.document_splitting.pages_between_error', params: { pages: pageCount } };
  return null;
}

/** What is wrong with each end of a row, for the row's two fields. */
export function rangeProblems(range: RangeInput, pageCount: number): { from: RangeProblem | null; to: RangeProblem | null } {
  const from = pageProblem(range.from, pageCount);
  let to = pageProblem(range.to, pageCount);
  if (!to && !from && (range.to as number) < (range.from as number)) to = { key: 'modules.document_splitting.end_page_error' };
  return { from, to };
}

export function isCuttable(range: RangeInput, pageCount: number): range is PageRange {
  const problems = rangeProblems(range, pageCount);
  return !problems.from && !problems.to;
}
