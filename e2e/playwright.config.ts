import { defineConfig } from '@playwright/test';
import { serviceLogFile } from './support/serviceLog';

import { serviceOrigin, servicePort, webOrigin, webPort } from './support/localSettings';

// Clerks sit in their tenant's zone, and the service counts days in it; the browser and the
// tests' own date arithmetic use that zone too, whatever the machine's clock says.
const clerksTimeZone = 'Europe/Ljubljana';
process.env.TZ = clerksTimeZone;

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
    timezoneId: clerksTimeZone,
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
      // A fresh in-memory organisation for every run, with the endpoints tests read back from.
      // Its log is kept as well, for the tests that check what reaches it.
      command:
        `../build/service/korvel-service --config ../config/local.json --port ${servicePort} --memory --test-endpoints --loopback-webhooks --demo-file ../config/demo-organisation.json 2>&1 | tee ${serviceLogFile}`,
      url: `${serviceOrigin}/__test__/requests`,
      reuseExistingServer: false,
      timeout: 30_000,
    },
    {
      command: `node support/serveClient.mjs ../client/dist ${webPort}`,
      url: webOrigin,
      reuseExistingServer: false,
      timeout: 60_000,
    },
  ],
});
