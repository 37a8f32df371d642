import pluginVue from 'eslint-plugin-vue';
import { defineConfigWithVueTs, vueTsConfigs } from '@vue/eslint-config-typescript';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import tseslint from 'typescript-eslint';

// The client's folders and which way their imports may point: a feature uses `core` and
// `desktop`; `desktop` uses `core`; `core` uses neither; only `app/` (the entry) connects them all.
const features = ['intake', 'invoices', 'history', 'analytics', 'splitting', 'administration'];
const boundaries = [
  { target: './core', from: ['./app', './desktop', ...features.map((feature) => `./${feature}`)], message: 'core is the spine: it never imports the entry, the platform or a feature.' },
  { target: './desktop', from: ['./app', ...features.map((feature) => `./${feature}`)], message: 'desktop is the platform: it never imports the entry or a feature.' },
  ...features.map((feature) => ({ target: `./${feature}`, from: ['./app'], message: 'Features never import the entry.' })),
];

// Only services talk HTTP: pages, components, stores and composables go through one.
const httpOutsideServices = {
  'no-restricted-imports': [
    'error',
    {
      paths: [{ name: 'axios', importNames: ['default', 'create'], message: 'Only the service API client makes HTTP clients.' }],
      patterns: [{ group: ['**/api/serviceApi'], importNames: ['serviceApi', 'createServiceApi'], message: 'Call the service API from a service (a *Service.ts file).' }],
    },
  ],
  'no-restricted-globals': ['error', { name: 'fetch', message: 'Only services talk HTTP.' }],
  'no-restricted-properties': ['error', { object: 'window', property: 'fetch', message: 'Only services talk HTTP.' }, { object: 'globalThis', property: 'fetch', message: 'Only services talk HTTP.' }],
};

export default defineConfigWithVueTs(
  { ignores: ['dist/**', 'node_modules/**'] },
  pluginVue.configs['flat/recommended'],
  vueTsConfigs.recommended,
  {
    plugins: { 'import-x': importX },
    // The cycle check parses the files an import leads to with these options, .vue ones included.
    languageOptions: { parserOptions: { parser: tseslint.parser, extraFileExtensions: ['.vue'] } },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.vue', '.js', '.json'] })],
      'import-x/extensions': ['.ts', '.vue', '.js'],
      'import-x/parsers': { 'vue-eslint-parser': ['.vue'], '@typescript-eslint/parser': ['.ts'] },
    },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      'vue/max-attributes-per-line': 'off',
      'vue/singleline-html-element-content-newline': 'off',
      'vue/html-self-closing': 'off',
      'vue/multi-word-component-names': 'off',
      // A page loaded on demand (`() => import(...)`) is no cycle at start: the router may name the
      // pages that use it.
      'import-x/no-cycle': ['error', { ignoreExternal: true, allowUnsafeDynamicCyclicDependency: true }],
      'import-x/no-restricted-paths': ['error', { basePath: import.meta.dirname, zones: boundaries }],
    },
  },
  {
    files: ['**/*.ts', '**/*.vue'],
    ignores: ['**/*Service.ts', 'core/api/**', 'core/identity/**', '**/*.test.ts', 'test/**', 'build/**', '*.config.ts'],
    rules: httpOutsideServices,
  },
);
