import { defineConfig } from '@playwright/test';

export const webOrigin = 'http://127.0.0.1:8080';

export default defineConfig({
  testMatch: '**/*.test.ts',
  testIgnore: ['**/host/**'],
  fullyParallel: false,
  workers: 1,
  retries: 0,
  reporter: [['list']],
  timeout: 30_000,
  use: {
    baseURL: webOrigin,
    trace: 'off',
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
  webServer: [
    {
      command: 'node support/serveClient.mjs ../client/dist 8080',
      url: webOrigin,
      reuseExistingServer: false,
      timeout: 60_000,
    },
  ],
});
