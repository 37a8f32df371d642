import { describe, expect, it } from 'vitest';
import { shownRange } from './pageRange';

describe('range shown in the table footer', () => {
  it.each([
    [1, 10, 0, '0'],
    [1, 10, 7, '1 - 7'],
    [2, 10, 25, '11 - 20'],
    [3, 10, 25, '21 - 25'],
  ])('page %i of size %i with %i known items shows %j', (page, size, known, shown) => {
    expect(shownRange(page, size, known)).toBe(shown);
  });
});
