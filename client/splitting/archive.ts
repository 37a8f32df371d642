import { Zip, ZipPassThrough } from 'fflate';

/**
 * A ZIP written entry by entry, each stored as it is (PDFs barely compress). What is written goes
 * into the archive's Blob at once, so a document can be dropped as soon as it is added and a large
 * split never holds every document and the whole archive in memory together.
 */
export interface ArchiveWriter {
  add(name: string, bytes: Uint8Array): void;
  finish(): Promise<Blob>;
}

export function storedArchive(): ArchiveWriter {
  const parts: Blob[] = [];
  let failure: Error | null = null;
  let finished: (() => void) | null = null;
  const written = new Promise<void>((done) => (finished = done));
  const zip = new Zip((error, chunk, final) => {
    if (error) failure = error;
    else parts.push(new Blob([chunk as BlobPart]));
    if (error || final) finished?.();
  });
  return {
    add(name, bytes) {
      const entry = new ZipPassThrough(name);
      zip.add(entry);
      entry.push(bytes, true);
    },
    async finish() {
      zip.end();
      await written;
      if (failure) throw failure;
      return new Blob(parts, { type: 'application/zip' });
    },
  };
}
