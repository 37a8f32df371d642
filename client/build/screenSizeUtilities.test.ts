import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { screenSizeUtilityClass, withoutMediaBlocks } from './screenSizeUtilities';

describe('utility stylesheet without screen-size variants', () => {
  it.each([
    ['.a { x: 1 }', '.a { x: 1 }'],
    ['.a { x: 1 }\n@media (min-width: 600px) { .a-sm { x: 2 } }\n.b { y: 1 }', '.a { x: 1 }\n\n.b { y: 1 }'],
    ['@layer u { @media print { .d-print-none { display: none } } .c { z: 1 } }', '@layer u {  .c { z: 1 } }'],
    ['@media (min-width: 1px) { @supports (x: 1) { .a { x: 1 } } }.b{}', '.b{}'],
  ])('%j becomes %j', (css, expected) => {
    expect(withoutMediaBlocks(css)).toBe(expected);
  });

  // Those classes are left out of the build: a page that used one would silently lose its layout.
  it('is safe because no page or component of the client uses a screen-size utility class', () => {
    const root = resolve(__dirname, '..');
    const sources = (dir: string): string[] =>
      readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
        if (['node_modules', 'dist', 'build', 'test'].includes(entry.name)) return [];
        const path = join(dir, entry.name);
        return entry.isDirectory() ? sources(path) : /\.(vue|ts)$/.test(entry.name) && !entry.name.endsWith('.test.ts') ? [path] : [];
      });
    const users = sources(root).filter((file) => {
      const classAttributes = readFileSync(file, 'utf8').match(/class="[^"]*"|class: '[^']*'|'[a-z-]+'/g) ?? [];
      return classAttributes.some((text) => screenSizeUtilityClass.test(text));
    });
    expect(users).toEqual([]);
  });
});
