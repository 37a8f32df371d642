import type { PDFDocumentProxy } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { buildSettings } from '../../core/config/settings';
import { renderScale, type Size } from './previewGeometry';

/** A document as the preview takes it: an address, a picked file, or the bytes themselves. */
export type PdfSource = string | Blob | Uint8Array | ArrayBuffer;

export type PdfDocument = PDFDocumentProxy;

export interface RenderedPage extends Size {
  canvas: HTMLCanvasElement;
}

// The renderer is large: it loads with the first preview shown, not with the workspace.
const renderer = () => import('pdfjs-dist/legacy/build/pdf.mjs');

type Renderer = Awaited<ReturnType<typeof renderer>>;
type RendererWorker = InstanceType<Renderer['PDFWorker']>;

// One worker serves every document. Left to itself the renderer starts a worker per document and
// ends it with the document, so each preview would wait for the worker script to load and start.
let ready: Promise<{ library: Renderer; worker: RendererWorker }> | null = null;

/** Loads the renderer and starts its worker, so the first document does not wait for either. */
export function warmRenderer(): Promise<{ library: Renderer; worker: RendererWorker }> {
  ready ??= renderer().then(async (library) => {
    library.GlobalWorkerOptions.workerSrc = buildSettings.pdfWorker;
    const worker = new library.PDFWorker();
    await worker.promise;
    return { library, worker };
  });
  // A failed start is not kept: the next document tries again, and reports its own failure.
  ready.catch(() => {
    ready = null;
  });
  return ready;
}

export async function openPdf(source: PdfSource): Promise<PdfDocument> {
  // The file is read while the renderer starts, not after.
  const [{ library, worker }, data] = await Promise.all([warmRenderer(), documentData(source)]);
  if (typeof data === 'string') return library.getDocument({ url: data, worker }).promise;
  return library.getDocument({ data, worker }).promise;
}

async function documentData(source: PdfSource): Promise<string | Uint8Array> {
  if (typeof source === 'string') return source;
  // The renderer hands the bytes to its worker and detaches them: give it a copy so the caller's
  // bytes (a merged document, say) stay usable.
  return source instanceof Blob ? new Uint8Array(await source.arrayBuffer()) : new Uint8Array(source).slice();
}

/** The renderer's word for a document the server does not have (404). */
export function isMissingDocument(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const { name, missing } = error as { name?: unknown; missing?: unknown };
  return name === 'MissingPDFException' || (name === 'ResponseException' && missing === true);
}

/** Renders one page at 300 dpi into a canvas of its own, the pixel space of the extracted boxes. */
export async function renderPage(document: PdfDocument, pageNumber: number): Promise<RenderedPage> {
  const page = await document.getPage(pageNumber);
  try {
    const viewport = page.getViewport({ scale: renderScale });
    const canvas = window.document.createElement('canvas');
    canvas.width = Math.floor(viewport.width);
    canvas.height = Math.floor(viewport.height);
    await page.render({ canvas, viewport }).promise;
    return { canvas, width: canvas.width, height: canvas.height };
  } finally {
    page.cleanup();
  }
}

/** Gives a page's pixels back at once instead of when the collector gets round to it. */
export function releaseCanvas(canvas: HTMLCanvasElement | null): void {
  if (!canvas) return;
  canvas.width = 0;
  canvas.height = 0;
}

/** The bytes of a document as the renderer reads them, for work on the file itself (merging). */
export async function pdfBytes(source: PdfSource): Promise<Uint8Array> {
  const document = await openPdf(source);
  try {
    return await document.getData();
  } finally {
    void document.destroy();
  }
}
