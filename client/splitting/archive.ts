import CRC32 from 'crc-32';
import { Zip, type ZipInputFile } from 'fflate';

/**
 * A ZIP written entry by entry, each stored as it is (PDFs barely compress). What is written goes
 * into the archive's Blob at once, so a document can be dropped as soon as it is added and a large
 * split never holds every document and the whole archive in memory together.
 */
export interface ArchiveWriter {
  add(name: string, bytes: Uint8Array): void;
  finish(): Promise<Blob>;
}

/**
 * A stored entry whose checksum is known before it is added. fflate's own pass-through entry sums
 * the bytes a byte at a time, which was a fifth of a large split; crc-32 sums sixteen at a time.
 * The entry is written exactly as the pass-through one writes it.
 */
function storedEntry(filename: string, bytes: Uint8Array): ZipInputFile {
  return { filename, size: bytes.length, crc: CRC32.buf(bytes) >>> 0, compression: 0 };
}

export function storedArchive(): ArchiveWriter {
  const parts: Blob[] = [];
  // The pieces fflate writes for one entry (its header, the data, the checksum's record) go into one
  // Blob: each Blob costs a round trip to the browser's blob store, whatever its size.
  let pending: BlobPart[] = [];
  const flush = () => {
    parts.push(new Blob(pending));
    pending = [];
  };
  let failure: Error | null = null;
  let finished: (() => void) | null = null;
  const written = new Promise<void>((done) => (finished = done));
  const zip = new Zip((error, chunk, final) => {
    if (error) failure = error;
    else pending.push(chunk as BlobPart);
    if (error || final) finished?.();
  });
  return {
    add(name, bytes) {
      const entry = storedEntry(name, bytes);
      zip.add(entry);
      entry.ondata?.(null, bytes as Uint8Array<ArrayBuffer>, true);
      flush();
    },
    async finish() {
      zip.end();
      await written;
      if (failure) throw failure;
      flush();
      return new Blob(parts, { type: 'application/zip' });
    },
  };
}
