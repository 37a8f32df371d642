import { storedArchive } from './archive';
import { archiveName, pagesOf, savedDocumentName, type DocumentPrefix } from './pageList';
import type { SourcePdf } from './sourcePdf';

export interface SavedDownload {
  name: string;
  data: Blob;
}

/**
 * What "Save" offers for `lists`: one PDF, or a ZIP of one PDF per list. Each document is cut from the
 * source parsed once; any failure (a page the file lacks, say) fails the whole save.
 */
export async function buildDownload(source: SourcePdf, lists: readonly string[], prefix: DocumentPrefix, fileName: string): Promise<SavedDownload> {
  if (lists.length === 0) throw new Error('Nothing to save');
  if (lists.length === 1) {
    const bytes = await source.cut(pagesOf(lists[0]));
    return { name: savedDocumentName(prefix, lists[0], fileName), data: new Blob([bytes as BlobPart], { type: 'application/pdf' }) };
  }
  const archive = storedArchive();
  for (const list of lists) archive.add(savedDocumentName(prefix, list, fileName), await source.cut(pagesOf(list)));
  return { name: archiveName(prefix, fileName), data: await archive.finish() };
}

export interface SendJob {
  list: string;
  name: string;
}

/**
 * Cuts and submits each job strictly one after another, in the order of the ranges. The first
 * document that cannot be cut or submitted ends the send: the ranges before it stay sent and the
 * ones after it are not sent, so the user knows exactly where to pick up.
 */
export async function sendDocuments(source: SourcePdf, jobs: readonly SendJob[], submit: (file: File) => Promise<void>): Promise<void> {
  for (const job of jobs) {
    const bytes = await source.cut(pagesOf(job.list));
    await submit(new File([bytes as BlobPart], job.name, { type: 'application/pdf' }));
  }
}

/** Offers in-memory data as a download; the temporary address goes as soon as the download has it. */
export function offerDownload(download: SavedDownload): void {
  const address = URL.createObjectURL(download.data);
  const link = document.createElement('a');
  link.href = address;
  link.download = download.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(address), 0);
}
