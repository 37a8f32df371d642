// Unit tests run in jsdom, which has no indexed database of its own.
import 'fake-indexeddb/auto';
import { inject } from 'vitest';
import { testSettings } from './testSettings';

const worker = Number(process.env.VITEST_POOL_ID ?? 1);
const origin = inject('serviceOrigins')[worker - 1];
if (!origin) throw new Error(`No local service was started for test worker ${worker}`);
// The settings must be in place before any module of the client reads them, hence the late imports.
Object.assign(globalThis, { __KORVEL_SETTINGS__: testSettings(origin) });

const { provideEnvironment } = await import('../core/platform/environment');
const { platform } = await import('../desktop/platform');
const { connectSessionToServiceApi } = await import('../core/session/connectSession');
provideEnvironment(platform);
connectSessionToServiceApi();

// Components under test may come from any feature, so every text, the form checking and the
// formats are there from the start, as they are on every signed-in page.
const { loadFeatureTexts } = await import('../core/i18n/catalogue');
const { loadFormsAndFormats } = await import('../core/i18n/setLocale');
await Promise.all([loadFeatureTexts('sl'), loadFeatureTexts('en'), loadFormsAndFormats()]);
