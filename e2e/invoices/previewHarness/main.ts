// Mounts the document preview alone, with the client's own toolkit, texts and platform, so the
// browser tests can drive it with documents and boxes of their choosing.
import { createApp } from 'vue';
import { platform } from '../../../client/desktop/platform';
import { provideEnvironment } from '../../../client/core/platform/environment';
import { catalogue, loadFeatureTexts } from '../../../client/core/i18n/catalogue';
import { vuetify } from '../../../client/core/plugins/vuetify';
import PreviewHarness from './PreviewHarness.vue';

provideEnvironment(platform);
catalogue.global.locale.value = 'en';
// The preview's texts are the invoices feature's, which the client loads before its first signed-in page.
void loadFeatureTexts('en').then(() => createApp(PreviewHarness).use(vuetify).use(catalogue).mount('#app'));
