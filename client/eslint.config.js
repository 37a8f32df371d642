import pluginVue from 'eslint-plugin-vue';
import { defineConfigWithVueTs, vueTsConfigs } from '@vue/eslint-config-typescript';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import tseslint from 'typescript-eslint';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';

// The client's folders and which way their imports may point: a feature uses `core`, `desktop` and
// another feature's public face (its `index.ts`); `desktop` uses `core`; `core` uses neither; only
// `app/` (the entry) connects them all. Every folder beside these is a feature, and so is each
// folder of `administration/`, so a new one is guarded without a change here.
const notFeatures = new Set(['app', 'core', 'desktop', 'locales', 'test', 'build', 'public', 'dist', 'node_modules']);
const foldersIn = (folder) => readdirSync(join(import.meta.dirname, folder), { withFileTypes: true }).filter((entry) => entry.isDirectory()).map((entry) => entry.name);
const featureAreas = foldersIn('.').filter((name) => !notFeatures.has(name));
const features = featureAreas.flatMap((area) => (area === 'administration' ? foldersIn(area).map((name) => `${area}/${name}`) : [area]));
const boundaries = [
  { target: './core', from: ['./app', './desktop', ...featureAreas.map((area) => `./${area}`)], message: 'core is the spine: it never imports the entry, the platform or a feature.' },
  { target: './desktop', from: ['./app', ...featureAreas.map((area) => `./${area}`)], message: 'desktop is the platform: it never imports the entry or a feature.' },
  ...featureAreas.map((area) => ({ target: `./${area}`, from: ['./app'], message: 'Features never import the entry.' })),
  ...features.flatMap((feature) =>
    features
      .filter((other) => other !== feature)
      .map((other) => ({ target: `./${feature}`, from: `./${other}`, except: ['./index.ts'], message: `Use what ${other} offers through its index.ts, not its insides.` })),
  ),
];

// Only the service API client knows axios: everyone else, services included, reads its ApiError.
const axiosOutsideApi = { name: 'axios', message: 'Only the service API client (core/api) knows axios; read its ApiError instead.' };
const testsAndTools = ['**/*.test.ts', 'test/**', 'build/**', '*.config.ts'];

// Only services talk HTTP: pages, components, stores and composables go through one.
const httpOutsideServices = {
  'no-restricted-imports': [
    'error',
    {
      paths: [axiosOutsideApi],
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
      // Imports loaded on demand count too: the session's steps reach the router through
      // `core/router/currentRouter.ts`, so the pages the router loads never lead back to it.
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-restricted-paths': ['error', { basePath: import.meta.dirname, zones: boundaries }],
    },
  },
  {
    files: ['**/*Service.ts', 'core/identity/**'],
    ignores: ['core/api/**', ...testsAndTools],
    rules: { 'no-restricted-imports': ['error', { paths: [axiosOutsideApi] }] },
  },
  {
    files: ['**/*.ts', '**/*.vue'],
    ignores: ['**/*Service.ts', 'core/api/**', 'core/identity/**', ...testsAndTools],
    rules: httpOutsideServices,
  },
);
