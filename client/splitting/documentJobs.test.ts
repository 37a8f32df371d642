import { describe, expect, it } from 'vitest';
import { crc32 } from 'node:zlib';
import { unzipSync } from 'fflate';
import { PDFDocument, PDFName, StandardFonts } from 'pdf-lib';
import { textPdf } from '../test/pdfFixture';
import { buildDownload } from './documentJobs';
import { openSourcePdf, readBytes, UnreadablePdfError } from './sourcePdf';

/** Page n is (300 + n) points wide, so a cut-out document tells which pages it holds by their widths. */
async function numberedPdf(pageCount: number, shared?: Uint8Array): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  const sharedRef = shared && document.context.register(document.context.stream(shared));
  for (let number = 1; number <= pageCount; number++) {
    const page = document.addPage([300 + number, 400]);
    page.drawText(`Page ${number}`, { x: 20, y: 360, size: 14, font });
    if (sharedRef) page.node.setXObject(PDFName.of('Shared'), sharedRef);
  }
  return document.save();
}

async function pagesIn(bytes: Uint8Array): Promise<number[]> {
  const document = await PDFDocument.load(bytes);
  return document.getPages().map((page) => Math.round(page.getWidth()) - 300);
}

const bytesOf = async (blob: Blob) => new Uint8Array(await readBytes(blob));

/** Name, compression method and checksum per entry of the central directory. */
function centralDirectory(zip: Uint8Array): { name: string; method: number; crc: number }[] {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.byteLength - 22;
  expect(view.getUint32(end, true)).toBe(0x06054b50);
  let at = view.getUint32(end + 16, true);
  const entries = [];
  for (let index = 0; index < view.getUint16(end + 10, true); index++) {
    expect(view.getUint32(at, true)).toBe(0x02014b50);
    const nameLength = view.getUint16(at + 28, true);
    entries.push({
      name: new TextDecoder().decode(zip.subarray(at + 46, at + 46 + nameLength)),
      method: view.getUint16(at + 10, true),
      crc: view.getUint32(at + 16, true),
    });
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return entries;
}

describe('cutting documents out of a loaded PDF', () => {
  it('copies the listed pages in ascending order, each once', async () => {
    const source = await openSourcePdf(await numberedPdf(12));
    expect(source.pageCount).toBe(12);
    expect(await pagesIn(await source.cut([1, 5, 6, 7]))).toEqual([1, 5, 6, 7]);
    expect(await pagesIn(await source.cut([12]))).toEqual([12]);
  });

  it('carries what pages share once per document, not once per page', async () => {
    const shared = crypto.getRandomValues(new Uint8Array(60_000));
    const source = await openSourcePdf(await numberedPdf(6, shared));
    const cut = await source.cut([2, 3, 4, 5]);
    expect(await pagesIn(cut)).toEqual([2, 3, 4, 5]);
    expect(cut.byteLength).toBeLessThan(1.5 * shared.byteLength);
    const at = Buffer.from(cut).indexOf(shared.subarray(0, 32));
    expect(at).toBeGreaterThan(0);
    expect(cut.subarray(at, at + shared.length)).toEqual(shared);
  });

  it('refuses a page the file does not have', async () => {
    const source = await openSourcePdf(await numberedPdf(3));
    await expect(source.cut([2, 4])).rejects.toThrow(RangeError);
    await expect(source.cut([0])).rejects.toThrow(RangeError);
  });

  const encrypted = () => {
    const text = new TextDecoder().decode(textPdf(['secret']));
    const filler = '0'.repeat(64);
    return new TextEncoder().encode(
      text.replace('/Root 1 0 R >>', `/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 /O <${filler}> /U <${filler}> /P -4 >> /ID [<01> <01>] >>`),
    );
  };
  it.each([
    ['encrypted', encrypted],
    ['without pages', () => textPdf()],
    ['damaged', () => new TextEncoder().encode('%PDF-1.4\nthis is no PDF at all\n')],
    ['empty', () => new Uint8Array()],
  ])('refuses a file that is %s', async (_case, file) => {
    await expect(openSourcePdf(file())).rejects.toThrow(UnreadablePdfError);
  });
});

describe('saving', () => {
  it('offers one list as one PDF named after the list and the file', async () => {
    const source = await openSourcePdf(await numberedPdf(12));
    const saved = await buildDownload(source, ['2, 2, 1'], 'extracted', 'scan.pdf');
    expect(saved.name).toBe('extracted_2,2,1_scan.pdf');
    expect(saved.data.type).toBe('application/pdf');
    expect(await pagesIn(await bytesOf(saved.data))).toEqual([1, 2]);
  });

  it('offers several lists as one ZIP of stored entries', async () => {
    const source = await openSourcePdf(await numberedPdf(12));
    const saved = await buildDownload(source, ['1-5', '6-10', '11-12'], 'split', 'Pošta.PDF');
    expect(saved.name).toBe('split_documents_Pošta.zip');
    expect(saved.data.type).toBe('application/zip');
    const zip = await bytesOf(saved.data);
    const names = ['split_1-5_Pošta.PDF', 'split_6-10_Pošta.PDF', 'split_11-12_Pošta.PDF'];
    const entries = unzipSync(zip);
    // The unpacker does not verify checksums; an archive tool refuses an entry whose sum is wrong.
    expect(centralDirectory(zip)).toEqual(names.map((name) => ({ name, method: 0, crc: crc32(entries[name]) })));
    expect(await pagesIn(entries[names[0]])).toEqual([1, 2, 3, 4, 5]);
    expect(await pagesIn(entries[names[1]])).toEqual([6, 7, 8, 9, 10]);
    expect(await pagesIn(entries[names[2]])).toEqual([11, 12]);
  });

  it('fails as a whole when one list names a page the file lacks', async () => {
    const source = await openSourcePdf(await numberedPdf(12));
    await expect(buildDownload(source, ['1-5', '11-13'], 'split', 'scan.pdf')).rejects.toThrow(RangeError);
  });
});
