import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Plugin } from 'vite';

// The legacy build, like the renderer the client imports: the desktop host's engine is Chromium 102.
const workerFile = createRequire(import.meta.url).resolve('pdfjs-dist/legacy/build/pdf.worker.min.mjs');

/**
 * Serves the PDF renderer's worker at the path the settings name, from the installed renderer, so
 * worker and renderer are always the same version. A setting that is a full address (a public
 * copy) is left alone.
 */
export function pdfWorker(location: string): Plugin {
  const servedHere = location.startsWith('/') && !location.startsWith('//');
  return {
    name: 'korvel-pdf-worker',
    configureServer(server) {
      if (!servedHere) return;
      server.middlewares.use(location, (_request, response) => {
        response.setHeader('Content-Type', 'text/javascript');
        response.end(readFileSync(workerFile));
      });
    },
    generateBundle() {
      if (!servedHere) return;
      this.emitFile({ type: 'asset', fileName: location.slice(1), source: readFileSync(workerFile) });
    },
  };
}
