import { describe, expect, it } from 'vitest';
import { shownDate, storedDate } from './dateText';

describe('typed dates', () => {
  it.each([
    ['15.03.2025', undefined, '2025-03-15'],
    ['2025-03-15', undefined, '2025-03-15'],
    ['03/15/2025', undefined, '2025-03-15'],
    ['15032025', undefined, '2025-03-15'],
    ['+30', '2025-03-01', '2025-03-31'],
    [' +1x', '2024-02-28', '2024-02-29'],
    // Without a reference date a "+" is not a date at all.
    ['+30', undefined, '+30'],
    ['+30', '', '+30'],
    ['+', '2025-03-01', '+'],
    // Impossible and half-read dates stay as typed for the rule to reject.
    ['32.01.2025', undefined, '32.01.2025'],
    ['29.02.2025', undefined, '29.02.2025'],
    ['15.3.2025', undefined, '15.3.2025'],
    ['20250315', undefined, '20250315'],
    ['', '2025-03-01', ''],
  ])('%j with reference %j is stored as %j', (typed, reference, stored) => {
    expect(storedDate(typed, reference)).toBe(stored);
  });

  it.each([
    ['2025-03-15', '15.03.2025'],
    ['2025-02-30', '2025-02-30'],
    ['15.03', '15.03'],
    [null, ''],
  ])('%j is shown as %j', (stored, shown) => {
    expect(shownDate(stored)).toBe(shown);
  });
});
