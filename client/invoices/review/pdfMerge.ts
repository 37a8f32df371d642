import { PDFDocument } from 'pdf-lib';

/**
 * One PDF with every page of `documents`, in their order. Each document is copied with a single
 * call, which shares its fonts and images between its pages instead of copying them page by page.
 * A broken or password-protected document rejects the whole merge.
 */
export async function mergePdfs(documents: readonly Uint8Array[]): Promise<Uint8Array> {
  const merged = await PDFDocument.create();
  for (const bytes of documents) {
    const source = await PDFDocument.load(bytes);
    const pages = await merged.copyPages(source, source.getPageIndices());
    for (const page of pages) merged.addPage(page);
  }
  return merged.save();
}
