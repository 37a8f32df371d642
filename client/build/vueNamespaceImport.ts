import type { Plugin } from 'vite';

const namespaceImport = "import * as Vue from 'vue';";
// The namespace serves one lookup: a `currentInstance` export that Vue 3.5 does not have, with
// `getCurrentInstance()` as the fallback the library then always takes.
const namespaceUse = /\bVue\b(?=\s*[.[]|\s*\))|\bin Vue\b/g;
const expectedUses = ['in Vue', 'Vue', 'Vue'];

/**
 * The message library's namespace import of Vue narrowed to the one function it calls. A namespace
 * read by a computed key keeps every export of Vue in the bundle (hydration, custom elements,
 * KeepAlive, Suspense…), which the tree-shaking would otherwise drop.
 */
export function narrowVueNamespace(code: string): string {
  const uses = code.match(namespaceUse) ?? [];
  if (!code.includes(namespaceImport) || uses.join() !== expectedUses.join()) {
    throw new Error('vue-i18n no longer uses the Vue namespace as expected: review build/vueNamespaceImport.ts');
  }
  return code.replace(namespaceImport, "import { getCurrentInstance as currentVueInstance } from 'vue';\nconst Vue = { getCurrentInstance: currentVueInstance };");
}

export function vueNamespaceImport(): Plugin {
  return {
    name: 'korvel-vue-namespace-import',
    enforce: 'pre',
    apply: 'build',
    transform(code, id) {
      if (!/\/vue-i18n\/dist\/vue-i18n(\.runtime)?\.mjs$/.test(id.replace(/\?.*$/, ''))) return undefined;
      return { code: narrowVueNamespace(code), map: null };
    },
  };
}
