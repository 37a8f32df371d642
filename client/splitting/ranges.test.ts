import { describe, expect, it } from 'vitest';
import { addRange, deleteLastRange, deleteRangeAt, endRange, fixedRanges, rangeProblems, startRange, withFrom, type RangeInput } from './ranges';

const r = (from: number | null, to: number | null): RangeInput => ({ from, to });

describe('the range keys and buttons', () => {
  it.each([
    ['S on page 4 after 1–1 closes it before the page', startRange([r(1, 1)], 4), [r(1, 3), r(4, 4)]],
    ['S on page 3 after 1–5 leaves it', startRange([r(1, 5)], 3), [r(1, 5), r(3, 3)]],
    ['S on page 5 after 2–5 closes it before the page', startRange([r(2, 5)], 5), [r(2, 4), r(5, 5)]],
    ['S on page 1 after 1–1 keeps it on page 1', startRange([r(1, 1)], 1), [r(1, 1), r(1, 1)]],
    ['S on page 2 after 3–3 never ends it before its start', startRange([r(3, 3)], 2), [r(3, 3), r(2, 2)]],
    ['S with no ranges opens one', startRange([], 6), [r(6, 6)]],
    ['S after a row with an emptied end closes it', startRange([r(2, null)], 5), [r(2, 4), r(5, 5)]],
    ['E on page 6 with no ranges adds 1–6', endRange([], 6), [r(1, 6)]],
    ['E on page 9 ends the last range there', endRange([r(1, 3), r(4, 4)], 9), [r(1, 3), r(4, 9)]],
    ['E before the start makes the row invalid, not a silent swap', endRange([r(5, 5)], 2), [r(5, 2)]],
    ['add with no ranges covers 1 to the current page', addRange([], 3), [r(1, 3)]],
    ['add after a range covers the current page', addRange([r(1, 3)], 7), [r(1, 3), r(7, 7)]],
    ['delete-last removes the last range', deleteLastRange([r(1, 3), r(4, 4)]), [r(1, 3)]],
    ['delete-last with no ranges does nothing', deleteLastRange([]), []],
    ['a row delete removes that row only', deleteRangeAt([r(1, 3), r(4, 6), r(7, 9)], 1), [r(1, 3), r(7, 9)]],
  ])('%s', (_case, ranges, expected) => {
    expect(ranges).toEqual(expected);
  });

  it('leaves the list it was given alone', () => {
    const ranges = [r(1, 1)];
    startRange(ranges, 4);
    endRange(ranges, 4);
    expect(ranges).toEqual([r(1, 1)]);
  });
});

describe('typing a row', () => {
  it.each([
    [r(2, 5), 7, r(7, 7)],
    [r(2, 5), 3, r(3, 5)],
    [r(2, 5), null, r(null, 5)],
    [r(2, null), 4, r(4, null)],
  ])('from %j typed as %j gives %j', (range, from, expected) => {
    expect(withFrom(range, from)).toEqual(expected);
  });

  const required = { key: 'validation_messages.required' };
  const reversed = { key: 'modules.document_splitting.end_page_error' };
  const outside = { key: 'modules.document_splitting.pages_between_error', params: { pages: 12 } };
  it.each([
    [r(1, 12), { from: null, to: null }],
    [r(null, 3), { from: required, to: null }],
    [r(3, null), { from: null, to: required }],
    [r(0, 3), { from: outside, to: null }],
    [r(3, 13), { from: null, to: outside }],
    [r(1.5, 3), { from: outside, to: null }],
    [r(5, 2), { from: null, to: reversed }],
  ])('%j in a 12-page file: %j', (range, problems) => {
    expect(rangeProblems(range, 12)).toEqual(problems);
  });
});

describe('fixed ranges', () => {
  it.each([
    [10, 3, [r(1, 3), r(4, 6), r(7, 9), r(10, 10)]],
    [12, 5, [r(1, 5), r(6, 10), r(11, 12)]],
    [12, 4, [r(1, 4), r(5, 8), r(9, 12)]],
    [3, 1, [r(1, 1), r(2, 2), r(3, 3)]],
    [3, 5, [r(1, 3)]],
    [0, 3, []],
    [12, 0, []],
  ])('%i pages by %i give %j', (pages, size, expected) => {
    expect(fixedRanges(pages, size)).toEqual(expected);
  });
});
