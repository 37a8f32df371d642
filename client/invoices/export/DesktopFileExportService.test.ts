import { promises as fs } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { fetchExportData } from '../invoiceService';
import { signInAs } from '../../test/demoSession';
import { confirmedInvoices, createFolderUnit, emptyFolder, invoicePdf, nodeFolders, statusOf, visibleFiles } from '../../test/exportFixtures';
import { DesktopFileExportService } from './DesktopFileExportService';
import { ExportError, FolderNotFoundError, InvoiceAlreadyInExportError } from './exportErrors';
import type { ReceivedInvoice } from '../model/receivedInvoice';

const service = new DesktopFileExportService(nodeFolders());
let invoices: ReceivedInvoice[] = [];

beforeAll(async () => {
  await signInAs('bu.admin');
  const unitId = await createFolderUnit('DIRECT_EXPORT', '/unused');
  // Two documents of one name, as two suppliers may send.
  invoices = await confirmedInvoices(unitId, [
    invoicePdf('Racun 15.PDF', '2026-15'),
    invoicePdf('Racun 15.PDF', '2026-16'),
    invoicePdf('Racun 17.pdf', '2026-17'),
    invoicePdf('Racun 18.pdf', '2026-18'),
    invoicePdf('Racun 19.pdf', '2026-19'),
    invoicePdf('Racun 20.pdf', '2026-20'),
  ]);
}, 120_000);

const idOf = (index: number) => invoices[index].aggregate_id;

async function bytesOf(url: string): Promise<Buffer> {
  return Buffer.from(await (await fetch(url)).arrayBuffer());
}

describe('exporting into a folder', () => {
  it('writes the XML, the PDF and the envelope as the service hands them out, then marks the invoice exported', async () => {
    const folder = await emptyFolder();
    expect(await service.exportAndSaveFile(folder, idOf(0))).toEqual({ success: true });

    expect(await visibleFiles(folder)).toEqual(['Racun 15.PDF', 'Racun 15.xml', 'Racun 15_ENVELOPE.xml']);
    expect(await statusOf(idOf(0))).toBe('EXPORTED');
    const data = await fetchExportData(idOf(0), false);
    expect(await fs.readFile(join(folder, 'Racun 15.xml'))).toEqual(await bytesOf(data.xml_url));
    expect(await fs.readFile(join(folder, 'Racun 15.PDF'))).toEqual(await bytesOf(data.original_url));
    // The envelope is stamped when it is handed out, so only its kind is compared.
    expect(await fs.readFile(join(folder, 'Racun 15_ENVELOPE.xml'), 'utf8')).toMatch(/^<\?xml/);
    expect((await fs.readFile(join(folder, 'Racun 15.PDF'))).subarray(0, 5).toString()).toBe('%PDF-');

    // Exporting again adds numbered files and leaves the first ones as they were.
    const before = await fs.readFile(join(folder, 'Racun 15.xml'));
    await service.exportAndSaveFile(folder, idOf(0));
    expect(await visibleFiles(folder)).toEqual([
      'Racun 15(1).PDF',
      'Racun 15(1).xml',
      'Racun 15.PDF',
      'Racun 15.xml',
      'Racun 15_ENVELOPE(1).xml',
      'Racun 15_ENVELOPE.xml',
    ]);
    expect(await fs.readFile(join(folder, 'Racun 15.xml'))).toEqual(before);
  });

  it('never lets two exports of one file name started together overwrite each other', async () => {
    const folder = await emptyFolder();
    await Promise.all([service.exportAndSaveFile(folder, idOf(1)), service.exportAndSaveFile(folder, idOf(0))]);
    const files = await visibleFiles(folder);
    expect(files).toHaveLength(6);
    expect(files.filter((name) => name.endsWith('.PDF'))).toEqual(['Racun 15(1).PDF', 'Racun 15.PDF']);
    // Each PDF is one of the two documents, whole.
    const pdfs = await Promise.all(['Racun 15.PDF', 'Racun 15(1).PDF'].map((name) => fs.readFile(join(folder, name))));
    const originals = await Promise.all([0, 1].map(async (index) => bytesOf((await fetchExportData(idOf(index), false)).original_url)));
    expect(pdfs.map((pdf) => originals.findIndex((original) => original.equals(pdf))).sort()).toEqual([0, 1]);
  });

  it('continues after the numbers already in the folder, without filling gaps', async () => {
    const folder = await emptyFolder();
    await Promise.all(['Racun 17.xml', 'Racun 17(3).xml', 'Racun 17.pdf'].map((name) => fs.writeFile(join(folder, name), 'theirs')));
    await service.exportAndSaveFile(folder, idOf(2));
    expect(await visibleFiles(folder)).toEqual([
      'Racun 17(1).pdf',
      'Racun 17(3).xml',
      'Racun 17(4).xml',
      'Racun 17.pdf',
      'Racun 17.xml',
      'Racun 17_ENVELOPE.xml',
    ]);
    expect(await fs.readFile(join(folder, 'Racun 17.xml'), 'utf8')).toBe('theirs');
  });
});

describe('an export that cannot be done', () => {
  it('refuses a folder that is gone and leaves the invoice as it was', async () => {
    const folder = join(await emptyFolder(), 'removed');
    const error = await service.exportAndSaveFile(folder, idOf(3)).catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(FolderNotFoundError);
    expect(error).toMatchObject({ name: 'FolderNotFoundError', message: 'Folder not found.', folderPath: folder, code: 'SAVE_TO_FOLDER_FAILED' });
    expect(await statusOf(idOf(3))).toBe('CONFIRMED');
  });

  it('marks the invoice EXPORT_ERROR when the files cannot be written, and leaves no partial file', async () => {
    const parent = await emptyFolder();
    // A file where the folder should be: it exists, but nothing can be written into it.
    const notAFolder = join(parent, 'izvoz');
    await fs.writeFile(notAFolder, '');
    const error = await service.exportAndSaveFile(notAFolder, idOf(4)).catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(ExportError);
    expect(error).toMatchObject({ name: 'ExportError', message: 'Failed to export invoice files to folder.', code: 'SAVE_TO_FOLDER_FAILED' });
    expect(await statusOf(idOf(4))).toBe('EXPORT_ERROR');
    expect(await fs.readdir(parent)).toEqual(['izvoz']);
  });

  it('skips an invoice another exporter holds and changes nothing', async () => {
    const folder = await emptyFolder();
    await fetchExportData(idOf(5), true);
    const error = await service.exportAndSaveFile(folder, idOf(5)).catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(InvoiceAlreadyInExportError);
    expect(error).toMatchObject({ message: 'Invoice is already being exported', invoiceId: idOf(5), code: 'INVOICE_ALREADY_IN_EXPORT' });
    expect(await statusOf(idOf(5))).toBe('IN_EXPORT');
    expect(await visibleFiles(folder)).toEqual([]);
  });
});
