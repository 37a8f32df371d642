import type { PDFParser, PDFRawStream, PDFStream } from 'pdf-lib';

const opening = new TextEncoder().encode('\nstream\n');
const closing = new TextEncoder().encode('\nendstream');

interface Library {
  PDFParser: typeof PDFParser;
  PDFStream: typeof PDFStream;
  PDFRawStream: typeof PDFRawStream;
}

/**
 * pdf-lib copies every stream out of the file it reads, copies it whole again for every page it
 * copies into another document, and writes it into a saved file a byte at a time, though it never
 * changes a stream's bytes. On a 500-page scan cut into 100 documents that held the scan in memory
 * twice, made 68 MiB of garbage and took half of the cutting time. pdf-lib has no option for any of
 * it, so three of its methods are replaced, once, for every document: a read stream is a view of the
 * file's bytes, a copied stream shares them with the original, and they are written in block copies.
 */
export function copyStreamsInBlocks(library: Library): void {
  // The parser's byte reader is not exported; a parser of nothing has one.
  const reader = (library.PDFParser.forBytesWithOptions(new Uint8Array()) as unknown as { bytes: object }).bytes;
  Object.getPrototypeOf(reader).slice = function slice(this: { bytes: Uint8Array }, start: number, end: number) {
    return this.bytes.subarray(start, end);
  };
  library.PDFStream.prototype.copyBytesInto = function copyBytesInto(this: PDFStream, buffer: Uint8Array, offset: number): number {
    this.updateDict();
    const start = offset;
    offset += this.dict.copyBytesInto(buffer, offset);
    for (const part of [opening, this.getContents(), closing]) {
      buffer.set(part, offset);
      offset += part.length;
    }
    return offset - start;
  };
  library.PDFRawStream.prototype.clone = function clone(this: PDFRawStream, context) {
    return library.PDFRawStream.of(this.dict.clone(context), this.contents);
  };
}
