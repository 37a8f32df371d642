// The splitting page's two costly steps alone, in the client's own build: showing the first page of
// a large file in the preview, and cutting a file into many documents saved as one archive.
import { createApp, h, shallowRef } from 'vue';
import { platform } from '../../../client/desktop/platform';
import { provideEnvironment } from '../../../client/core/platform/environment';
import { catalogue } from '../../../client/core/i18n/catalogue';
import { vuetify } from '../../../client/core/plugins/vuetify';
import PdfViewer from '../../../client/invoices/preview/PdfViewer.vue';
import { buildDownload } from '../../../client/splitting/documentJobs';
import { openSourcePdf, readBytes } from '../../../client/splitting/sourcePdf';

provideEnvironment(platform);
catalogue.global.locale.value = 'en';

const shown = shallowRef<File | null>(null);
let firstPageShown: (() => void) | null = null;

const chosenFile = () => {
  const file = document.querySelector<HTMLInputElement>('#bench-file')?.files?.[0];
  if (!file) throw new Error('Choose the file first');
  return file;
};
const nextFrame = () => new Promise((done) => requestAnimationFrame(done));

createApp({
  render: () =>
    h(PdfViewer, {
      url: shown.value,
      viewerHeight: '700px',
      splittingModule: true,
      onPageCount: () => firstPageShown?.(),
    }),
})
  .use(vuetify)
  .use(catalogue)
  .mount('#app');

Object.assign(window, {
  bench: {
    /** Milliseconds from handing the chosen file to the preview until its first page is painted. */
    async open(): Promise<number> {
      const file = chosenFile();
      const start = performance.now();
      await new Promise<void>((done) => {
        firstPageShown = done;
        shown.value = file;
      });
      await nextFrame();
      return performance.now() - start;
    },
    /** Reads and parses the chosen file once, then cuts `lists` into one stored archive. */
    async split(lists: string[]): Promise<{ parseMs: number; cutMs: number; archiveBytes: number }> {
      const start = performance.now();
      const source = await openSourcePdf(await readBytes(chosenFile()));
      const parsed = performance.now();
      const archive = await buildDownload(source, lists, 'split', 'bench.pdf');
      return { parseMs: parsed - start, cutMs: performance.now() - parsed, archiveBytes: archive.data.size };
    },
  },
});
