import { describe, expect, it } from 'vitest';
import { periodRange, type Period } from './periods';

describe('period buttons', () => {
  it.each<[string, Period, string, string]>([
    ['2025-03-15T10:00:00', 'current_month', '2025-03-01', '2025-03-15'],
    ['2025-03-15T10:00:00', 'previous_month', '2025-02-01', '2025-02-28'],
    ['2024-03-15T10:00:00', 'previous_month', '2024-02-01', '2024-02-29'],
    ['2025-01-01T00:05:00', 'current_month', '2025-01-01', '2025-01-01'],
    ['2025-01-31T23:55:00', 'previous_month', '2024-12-01', '2024-12-31'],
    ['2025-07-31T12:00:00', 'previous_month', '2025-06-01', '2025-06-30'],
  ])('on %s %s is %s to %s', (today, period, from, to) => {
    expect(periodRange(period, new Date(today))).toEqual({ from, to });
  });
});
