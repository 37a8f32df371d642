import type { Plugin } from 'vite';

/** Every `@media` block of a stylesheet removed, nested blocks included. */
export function withoutMediaBlocks(css: string): string {
  let kept = '';
  let from = 0;
  for (let at = css.indexOf('@media', from); at !== -1; at = css.indexOf('@media', from)) {
    kept += css.slice(from, at);
    let depth = 0;
    let end = css.indexOf('{', at);
    if (end === -1) throw new Error('An @media rule without a block');
    for (; end < css.length; end++) {
      if (css[end] === '{') depth++;
      else if (css[end] === '}' && --depth === 0) break;
    }
    from = end + 1;
  }
  return kept + css.slice(from);
}

/** The utility classes that exist only per screen size or for print: `ma-sm-4`, `d-md-none`, `d-print-none`… */
export const screenSizeUtilityClass = /\b[a-z]+(?:-[a-z]+)*-(?:sm|md|lg|xl|xxl|print|screen)(?:-[a-z0-9]+)*\b/;

/**
 * The toolkit's utility stylesheet without its per-screen-size and print variants, which the
 * client does not use: they are three quarters of the stylesheet the sign-in page downloads.
 */
export function withoutScreenSizeUtilities(): Plugin {
  return {
    name: 'korvel-without-screen-size-utilities',
    enforce: 'pre',
    transform(code, id) {
      if (!id.replace(/\?.*$/, '').endsWith('/vuetify/lib/styles/utilities.css')) return undefined;
      return { code: withoutMediaBlocks(code), map: null };
    },
  };
}
