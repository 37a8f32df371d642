import { zipSync, type Zippable } from 'fflate';

export interface ArchiveEntry {
  name: string;
  bytes: Uint8Array;
}

/**
 * One ZIP of `entries`, stored as they are: PDFs barely compress, and stored entries with their sizes
 * in the local headers (no data descriptors) open in every unzipper, streaming ones included.
 */
export function storedArchive(entries: readonly ArchiveEntry[]): Uint8Array {
  const files: Zippable = {};
  for (const entry of entries) files[entry.name] = [entry.bytes, { level: 0 }];
  return zipSync(files);
}
