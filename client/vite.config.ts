import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import vuetify from 'vite-plugin-vuetify';
import { readFileSync } from 'node:fs';
import { readBuildSettings } from './build/settings.ts';
import { withoutScreenSizeUtilities } from './build/screenSizeUtilities.ts';
import { pdfWorker } from './build/pdfWorker.ts';
import { contentSecurityPolicyPlugin } from './build/contentSecurityPolicy.ts';

// The desktop host's web engine is Chromium 102: the syntax target keeps the output parseable there
// (the built-ins it lacks are added by app/arrayCopyMethods.ts).

export default defineConfig(({ mode }) => {
  const settings = readBuildSettings(process.env.KORVEL_PROFILE ?? 'local');
  const webPort = Number(new URL(String(settings.webOrigin)).port);
  const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };
  return {
    plugins: [
      withoutScreenSizeUtilities(),
      pdfWorker(String(settings.pdfWorker)),
      vue(),
      vuetify({ autoImport: true }),
      contentSecurityPolicyPlugin(settings),
    ],
    define: {
      __KORVEL_VERSION__: JSON.stringify(version),
      // Unit tests point the settings at their worker's own local service (test/setup.ts).
      ...(mode === 'test' ? {} : { __KORVEL_SETTINGS__: JSON.stringify(settings) }),
    },
    build: {
      target: 'chrome100',
      chunkSizeWarningLimit: 2000,
    },
    server: { host: '127.0.0.1', port: webPort, strictPort: true },
    preview: { host: '127.0.0.1', port: webPort, strictPort: true },
    test: {
      environment: 'jsdom',
      // The page's origin as the local service knows it, so its CORS rules let the tests in.
      environmentOptions: { jsdom: { url: settings.webOrigin } },
      globalSetup: ['./test/localService.ts'],
      include: ['**/*.test.ts'],
      exclude: ['node_modules/**', 'dist/**'],
      setupFiles: ['./test/setup.ts'],
      // Clerks sit in their tenant's zone, and the service counts days in it: a test clock in
      // another zone would see "today" end an hour early or late.
      env: { TZ: 'Europe/Ljubljana' },
      server: { deps: { inline: ['vuetify'] } },
    },
  };
});
