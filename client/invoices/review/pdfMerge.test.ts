import { describe, expect, it } from 'vitest';
import { PDFDocument } from 'pdf-lib';
import { mergePdfs } from './pdfMerge';

async function documentOf(sizes: [number, number][]): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  for (const size of sizes) document.addPage(size);
  return document.save();
}

/** A document whose trailer says it is password-protected, as a scanner's "secure PDF" does. */
async function encryptedDocument(): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  document.addPage([100, 100]);
  const text = new TextDecoder('latin1').decode(await document.save({ useObjectStreams: false }));
  const locked = text.replace('trailer\n<<', 'trailer\n<<\n/Encrypt << /Filter /Standard /V 2 /R 3 /O (o) /U (u) /P -4 >>');
  return Uint8Array.from(locked, (char) => char.charCodeAt(0));
}

describe('merging documents', () => {
  it('keeps every page of each document, in the order given', async () => {
    const merged = await PDFDocument.load(await mergePdfs([await documentOf([[595, 842]]), await documentOf([[300, 400], [500, 600]])]));
    expect(merged.getPages().map((page) => [page.getWidth(), page.getHeight()])).toEqual([
      [595, 842],
      [300, 400],
      [500, 600],
    ]);
  });

  it.each([
    { name: 'a broken file', bytes: () => Promise.resolve(new TextEncoder().encode('%PDF-1.7 this is no document')) },
    { name: 'a password-protected file', bytes: encryptedDocument },
    { name: 'no PDF at all', bytes: () => Promise.resolve(new Uint8Array([0xff, 0xd8, 0xff, 0xe0])) },
  ])('rejects $name', async ({ bytes }) => {
    await expect(mergePdfs([await documentOf([[595, 842]]), await bytes()])).rejects.toThrow();
  });
});
