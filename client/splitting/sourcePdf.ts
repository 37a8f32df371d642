import type { PDFDocument } from 'pdf-lib';
import { copyStreamsInBlocks } from './pdfLibCopies';

/** The loaded file, parsed once, from which every saved or sent document is cut. */
export interface SourcePdf {
  readonly pageCount: number;
  /** A new PDF of `pages` (numbered from 1) in the order given. */
  cut(pages: readonly number[]): Promise<Uint8Array>;
}

export class UnreadablePdfError extends Error {
  constructor(reason: 'encrypted' | 'damaged' | 'empty', options?: ErrorOptions) {
    super(`The PDF cannot be split: it is ${reason === 'empty' ? 'without pages' : reason}`, options);
    this.name = 'UnreadablePdfError';
  }
}

/** The bytes of a picked file, read by the browser off the main thread. */
export function readBytes(file: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read'));
    reader.readAsArrayBuffer(file);
  });
}

// The PDF library is large and only this page needs it.
const pdfLibrary = () => import('pdf-lib');

export async function openSourcePdf(bytes: Uint8Array | ArrayBuffer): Promise<SourcePdf> {
  const library = await pdfLibrary();
  const { PDFDocument, EncryptedPDFError, ParseSpeeds } = library;
  copyStreamsInBlocks(library);
  let source: PDFDocument;
  let pageCount: number;
  try {
    // Parsed in one go: pausing every hundred objects only stretches the wait on a large scan.
    source = await PDFDocument.load(bytes, { updateMetadata: false, parseSpeed: ParseSpeeds.Fastest });
    pageCount = source.getPageCount();
  } catch (error) {
    // Pages copied out of an encrypted file would keep their encrypted streams and show nothing.
    throw new UnreadablePdfError(error instanceof EncryptedPDFError ? 'encrypted' : 'damaged', { cause: error });
  }
  if (pageCount === 0) throw new UnreadablePdfError('empty');

  return {
    pageCount,
    async cut(pages) {
      const outside = pages.find((page) => !Number.isInteger(page) || page < 1 || page > pageCount);
      if (outside !== undefined) throw new RangeError(`Page ${outside} is not in the document of ${pageCount} pages`);
      const document = await PDFDocument.create();
      // One copy for the whole list: the pages share the objects they copy (fonts, images) once.
      const copied = await document.copyPages(source, pages.map((page) => page - 1));
      for (const page of copied) document.addPage(page);
      // Each cut-out is small; writing it without pauses or compressed object streams is quickest.
      return document.save({ useObjectStreams: false, objectsPerTick: Infinity });
    },
  };
}
