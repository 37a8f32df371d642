import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import vuetify from 'vite-plugin-vuetify';
import legacy from '@vitejs/plugin-legacy';
import { readBuildSettings, testServiceSettings } from './build/settings.ts';
import { contentSecurityPolicyPlugin } from './build/contentSecurityPolicy.ts';

// The desktop host's web engine is Chromium 102: the syntax target keeps the output parseable
// there and the modern polyfills add the few newer built-ins the libraries call.
const hostEngineTargets = ['chrome>=100'];

export default defineConfig(({ mode }) => {
  const settings = readBuildSettings(process.env.KORVEL_PROFILE ?? 'local');
  // Unit tests talk to their own local service, started by the test run itself.
  if (mode === 'test') Object.assign(settings, testServiceSettings(settings));
  return {
    plugins: [
      vue(),
      vuetify({ autoImport: true }),
      legacy({ targets: hostEngineTargets, modernTargets: hostEngineTargets, modernPolyfills: true, renderLegacyChunks: false }),
      contentSecurityPolicyPlugin(settings),
    ],
    define: {
      __KORVEL_SETTINGS__: JSON.stringify(settings),
    },
    build: {
      target: 'chrome100',
      chunkSizeWarningLimit: 2000,
    },
    server: { host: '127.0.0.1', port: 8080, strictPort: true },
    preview: { host: '127.0.0.1', port: 8080, strictPort: true },
    test: {
      environment: 'jsdom',
      // The page's origin as the local service knows it, so its CORS rules let the tests in.
      environmentOptions: { jsdom: { url: settings.webOrigin } },
      globalSetup: ['./test/localService.ts'],
      include: ['**/*.test.ts'],
      exclude: ['node_modules/**', 'dist/**'],
      setupFiles: ['./test/setup.ts'],
      server: { deps: { inline: ['vuetify'] } },
    },
  };
});
