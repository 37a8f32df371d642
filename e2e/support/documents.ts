import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { textPdf } from '../../client/test/pdfFixture';

/** Test documents made at run time: a text PDF, and scans of it rendered by poppler. */
export interface TestDocument {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

const invoicePage = (number: string) => [
  'RACUN st. ' + number,
  'Dobavitelj: Testna firma d.o.o., ID za DDV: SI12345679',
  'Datum racuna: 01.12.2026',
  'Znesek za placilo: 122,00 EUR',
];

export function textPdfDocument(name: string, number: string): TestDocument {
  return { name, mimeType: 'application/pdf', buffer: Buffer.from(textPdf(invoicePage(number))) };
}

function rendered(pages: string[][], args: string[]): string[] {
  const folder = mkdtempSync(join(tmpdir(), 'korvel-scan-'));
  const pdf = join(folder, 'source.pdf');
  writeFileSync(pdf, textPdf(...pages));
  execFileSync('pdftoppm', [...args, pdf, join(folder, 'page')]);
  return readdirSync(folder)
    .filter((file) => file.startsWith('page'))
    .sort()
    .map((file) => join(folder, file));
}

export function jpegScan(name: string, number: string): TestDocument {
  const [page] = rendered([invoicePage(number)], ['-jpeg', '-r', '150', '-gray', '-singlefile']);
  return { name, mimeType: 'image/jpeg', buffer: readFileSync(page) };
}

/** Reads a binary greyscale PGM (P5, 8 bits) as poppler writes it. */
function readPgm(file: string): { width: number; height: number; pixels: Buffer } {
  const data = readFileSync(file);
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(data.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error(`${file} is no binary PGM`);
  const [whole, width, height] = header;
  return { width: Number(width), height: Number(height), pixels: data.subarray(whole.length) };
}

/** An uncompressed greyscale TIFF with one directory per page, the way scanners save several pages. */
function multiPageTiff(pages: { width: number; height: number; pixels: Buffer }[]): Buffer {
  const entries = 9;
  const ifdSize = 2 + entries * 12 + 4 + 16; // directory, next pointer, two resolution rationals
  const parts: Buffer[] = [];
  let offset = 8;
  const header = Buffer.alloc(8);
  header.write('II', 0, 'latin1');
  header.writeUInt16LE(42, 2);
  header.writeUInt32LE(offset, 4);
  parts.push(header);
  pages.forEach((page, index) => {
    const ifd = Buffer.alloc(ifdSize);
    const pixelsAt = offset + ifdSize;
    const resolutionAt = offset + 2 + entries * 12 + 4;
    const tags: [number, number, number, number][] = [
      [256, 4, 1, page.width],
      [257, 4, 1, page.height],
      [258, 3, 1, 8],
      [259, 3, 1, 1],
      [262, 3, 1, 1],
      [273, 4, 1, pixelsAt],
      [278, 4, 1, page.height],
      [279, 4, 1, page.pixels.length],
      [282, 5, 1, resolutionAt],
    ];
    ifd.writeUInt16LE(entries, 0);
    tags.forEach(([tag, type, count, value], at) => {
      const base = 2 + at * 12;
      ifd.writeUInt16LE(tag, base);
      ifd.writeUInt16LE(type, base + 2);
      ifd.writeUInt32LE(count, base + 4);
      if (type === 3) ifd.writeUInt16LE(value, base + 8);
      else ifd.writeUInt32LE(value, base + 8);
    });
    const next = index === pages.length - 1 ? 0 : pixelsAt + page.pixels.length;
    ifd.writeUInt32LE(next, 2 + entries * 12);
    ifd.writeUInt32LE(150, 2 + entries * 12 + 4);
    ifd.writeUInt32LE(1, 2 + entries * 12 + 8);
    parts.push(ifd, page.pixels);
    offset = pixelsAt + page.pixels.length;
  });
  return Buffer.concat(parts);
}

export function threePageTiff(name: string, number: string): TestDocument {
  const pages = rendered([invoicePage(number), ['Priloga 1', 'Specifikacija storitev'], ['Priloga 2', 'Splosni pogoji']], ['-gray', '-r', '150']);
  return { name, mimeType: 'image/tiff', buffer: multiPageTiff(pages.map(readPgm)) };
}
