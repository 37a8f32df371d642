// The desktop host's web engine is Chromium 102, which lacks the copying array methods that the
// toolkit and Vue's reactive arrays call. They are defined here, before anything else runs, only
// where the engine does not have them; they are small enough that no library is worth loading.
const copyMethods: Record<string, (this: unknown[], ...args: never[]) => unknown[]> = {
  toSorted(compare?: (a: unknown, b: unknown) => number) {
    if (compare !== undefined && typeof compare !== 'function') throw new TypeError('The comparison must be a function');
    return Array.from(this).sort(compare);
  },
  toReversed() {
    return Array.from(this).reverse();
  },
  toSpliced(...args: [start: number, deleteCount?: number, ...items: unknown[]]) {
    const copy = Array.from(this);
    // With only a start, everything after it goes, as with splice; with no argument, nothing does.
    if (args.length > 0) (copy.splice as (...a: unknown[]) => unknown[])(...args);
    return copy;
  },
  with(index: number, value: unknown) {
    const copy = Array.from(this);
    const at = Math.trunc(Number(index)) || 0;
    const position = at < 0 ? copy.length + at : at;
    if (position < 0 || position >= copy.length) throw new RangeError('Invalid index');
    copy[position] = value;
    return copy;
  },
};

export function addMissingArrayCopyMethods(prototype: object = Array.prototype): void {
  for (const [name, method] of Object.entries(copyMethods)) {
    if (!(name in prototype)) Object.defineProperty(prototype, name, { value: method, writable: true, configurable: true, enumerable: false });
  }
}

addMissingArrayCopyMethods();
