// Mounts the document preview alone, with the client's own toolkit, texts and platform, so the
// browser tests can drive it with documents and boxes of their choosing.
import { createApp } from 'vue';
import { platform } from '../../../client/desktop/platform';
import { provideEnvironment } from '../../../client/core/platform/environment';
import { catalogue } from '../../../client/core/i18n/catalogue';
import { vuetify } from '../../../client/core/plugins/vuetify';
import PreviewHarness from './PreviewHarness.vue';

provideEnvironment(platform);
catalogue.global.locale.value = 'en';
createApp(PreviewHarness).use(vuetify).use(catalogue).mount('#app');
