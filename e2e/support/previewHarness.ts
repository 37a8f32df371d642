import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Server } from 'node:http';
import { build } from 'vite';
// @ts-expect-error the static server is plain JavaScript shared with the web server of the config
import { serveClient } from './serveClient.mjs';

const clientConfig = new URL('../../client/vite.config.ts', import.meta.url).pathname;
const harnessRoot = new URL('../invoices/previewHarness/', import.meta.url).pathname;

/**
 * Builds the preview harness with the client's own build settings (targets, the PDF worker at its
 * configured path) and serves it.
 */
export async function startPreviewHarness(port: number): Promise<{ origin: string; stop: () => Promise<void> }> {
  const outDir = await mkdtemp(join(tmpdir(), 'korvel-preview-'));
  await build({ configFile: clientConfig, root: harnessRoot, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
  const server = (await serveClient({ root: outDir, port })) as Server;
  return {
    origin: `http://127.0.0.1:${port}`,
    stop: async () => {
      await new Promise((done) => server.close(done));
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
