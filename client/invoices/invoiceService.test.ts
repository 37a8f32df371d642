import { describe, expect, it } from 'vitest';
import { base64PieceBytes, submissionBody } from './invoiceService';

const readText = (blob: Blob) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });

const bytesOf = (length: number) => Uint8Array.from({ length }, (_, index) => (index * 131 + 7) % 256);

describe('the submission body', () => {
  // Six-byte pieces stand in for the real size: what matters is where the file ends against a piece.
  it.each([
    ['an empty file', 0],
    ['less than one group of three', 2],
    ['exactly one piece', 6],
    ['one byte over a piece', 7],
    ['two bytes over two pieces', 14],
    ['many whole pieces', 60],
  ])('carries %s as the Base64 of its own bytes', async (_, length) => {
    const bytes = bytesOf(length);
    const body = await submissionBody('base64file', new File([bytes], 'scan.pdf', { type: 'application/pdf' }), 'bu-1', 6);
    expect(JSON.parse(await readText(body))).toEqual({ base64file: Buffer.from(bytes).toString('base64'), file_name: 'scan.pdf', business_unit_id: 'bu-1' });
    expect(body.type).toBe('application/json');
  });

  // The real piece size: a file just over one piece shows whether pieces join without padding inside.
  it('names the file member as asked and escapes names that need it', async () => {
    const name = 'račun "št. 7"\\1.pdf';
    const body = await submissionBody('file', new File([bytesOf(base64PieceBytes + 1)], name), 'bu-"2"');
    expect(JSON.parse(await readText(body))).toEqual({ file: Buffer.from(bytesOf(base64PieceBytes + 1)).toString('base64'), file_name: name, business_unit_id: 'bu-"2"' });
  });
});
