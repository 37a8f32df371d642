// The toolkit's stylesheet in its parts; the build leaves the screen-size variants out of the
// utilities (build/screenSizeUtilities.ts).
import 'vuetify/styles/layers';
import 'vuetify/styles/core';
import 'vuetify/styles/colors';
import 'vuetify/styles/utilities';
import { createVuetify } from 'vuetify';
import { aliases, mdi } from 'vuetify/iconsets/mdi-svg';
import { en, sl } from 'vuetify/locale';
import { iconAliases } from '../icons/aliases';

export const vuetify = createVuetify({
  icons: { defaultSet: 'mdi', aliases: { ...aliases, ...iconAliases }, sets: { mdi } },
  locale: { locale: 'sl', fallback: 'sl', messages: { sl, en } },
  theme: {
    defaultTheme: 'light',
    themes: {
      light: { colors: { primary: '#1565c0', secondary: '#455a64', success: '#2e7d32', error: '#c62828', warning: '#ef6c00', info: '#0277bd' } },
    },
  },
});
