import { describe, expect, it } from 'vitest';
import { addMissingArrayCopyMethods } from './arrayCopyMethods';

describe('copying array methods for an engine without them', () => {
  // A prototype of our own, so the engine's native methods neither hide ours nor get replaced.
  const prototype = {} as Record<string, (this: unknown[], ...args: unknown[]) => unknown>;
  addMissingArrayCopyMethods(prototype);
  const call = (name: string, array: unknown[], ...args: unknown[]) => prototype[name]!.apply(array, args);

  it.each([
    { name: 'toSorted', array: [3, 1, 2], args: [], expected: [1, 2, 3] },
    { name: 'toSorted', array: [3, 1, 2], args: [(a: number, b: number) => b - a], expected: [3, 2, 1] },
    { name: 'toReversed', array: [1, 2, 3], args: [], expected: [3, 2, 1] },
    { name: 'toSpliced', array: [1, 2, 3, 4], args: [1, 2, 'x'], expected: [1, 'x', 4] },
    { name: 'toSpliced', array: [1, 2, 3, 4], args: [1], expected: [1] },
    { name: 'toSpliced', array: [1, 2, 3, 4], args: [], expected: [1, 2, 3, 4] },
    { name: 'toSpliced', array: [1, 2, 3, 4], args: [-1, 1], expected: [1, 2, 3] },
    { name: 'with', array: [1, 2, 3], args: [1, 'x'], expected: [1, 'x', 3] },
    { name: 'with', array: [1, 2, 3], args: [-1, 'x'], expected: [1, 2, 'x'] },
  ])('$name($args) of $array gives $expected and leaves the array as it was', ({ name, array, args, expected }) => {
    const before = [...array];
    expect(call(name, array, ...args)).toEqual(expected);
    expect(array).toEqual(before);
  });

  it.each([
    { name: 'with', args: [3, 'x'], error: RangeError },
    { name: 'with', args: [-4, 'x'], error: RangeError },
    { name: 'toSorted', args: ['not a function'], error: TypeError },
  ])('$name($args) refuses', ({ name, args, error }) => {
    expect(() => call(name, [1, 2, 3], ...args)).toThrow(error);
  });

  it('leaves methods the engine has alone', () => {
    const own = () => [];
    const withNative = { toSorted: own };
    addMissingArrayCopyMethods(withNative);
    expect(withNative.toSorted).toBe(own);
    expect(Object.getOwnPropertyNames(withNative).sort()).toEqual(['toReversed', 'toSorted', 'toSpliced', 'with']);
  });
});
