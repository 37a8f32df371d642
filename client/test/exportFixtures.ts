import { constants, promises as fs } from 'node:fs';
import { randomUUID } from 'node:crypto';
import http from 'node:http';
import { dirname, join } from 'node:path';
import { serviceApi } from '../core/api/serviceApi';
import { createLogger, type Logger } from '../core/logger/logger';
import type { LogRecord } from '../core/logger/logEntry';
import type { LogStore } from '../core/logger/logStore';
import type { ProcessingFlow } from '../core/organisation/integration';
import type { HostFolders } from '../desktop/hostFolders';
import { submitInvoice } from '../invoices/invoiceService';
import type { InvoicePage, ReceivedInvoice } from '../invoices/model/receivedInvoice';
import { folderUnitRecord } from './folderUnit';
import { textPdf } from './pdfFixture';

// The host downloads through one network manager, which keeps at most six connections to a server
// open, as a browser does. Without that bound every parallel download keeps a connection of its
// own alive, each holding one of the service's workers, and the rest wait for one to idle out.
const hostConnections = new http.Agent({ keepAlive: true, maxSockets: 6 });

function download(url: string): Promise<Buffer> {
  return new Promise((done, fail) => {
    http
      .get(url, { agent: hostConnections }, (answer) => {
        const status = answer.statusCode ?? 0;
        if (status < 200 || status >= 300) {
          answer.resume();
          fail(new Error(`HTTP ${status} from ${new URL(url).pathname}`));
          return;
        }
        const chunks: Buffer[] = [];
        answer.on('data', (chunk: Buffer) => chunks.push(chunk));
        answer.on('end', () => done(Buffer.concat(chunks)));
        answer.on('error', fail);
      })
      .on('error', fail);
  });
}

/**
 * The host's folder operations done by Node on a real folder, with the host's guarantees: a file
 * appears complete under its name or not at all, and never in place of another one.
 */
export function nodeFolders(): HostFolders {
  return {
    pathExists: (path) => fs.access(path).then(
      () => true,
      () => false,
    ),
    readDirectory: async (path) => (await fs.readdir(path)).sort().map((name) => ({ name })),
    joinPath: async (...paths) => join(...paths),
    async downloadToFile(url, filePath) {
      const bytes = await download(url);
      const partial = join(dirname(filePath), `.korvel-${randomUUID()}.part`);
      try {
        await fs.writeFile(partial, bytes, { flag: 'wx' });
        // A hard link fails when the name is taken, where a rename would replace the file.
        await fs.link(partial, filePath);
      } catch (error) {
        const code = (error as NodeJS.ErrnoException).code;
        throw new Error(`Cannot write ${filePath}: ${code === 'EEXIST' ? 'a file of that name exists' : code}`);
      } finally {
        await fs.rm(partial, { force: true });
      }
    },
  };
}

export async function emptyFolder(): Promise<string> {
  return fs.mkdtemp(join(process.env.TMPDIR ?? '/tmp', 'korvel-export-'));
}

/** The names in `folder` that a user would see (no hidden partial files). */
export async function visibleFiles(folder: string): Promise<string[]> {
  return (await fs.readdir(folder)).filter((name) => !name.startsWith('.')).sort();
}

export const readable = (path: string) => fs.access(path, constants.R_OK);

/** A business unit, made by the signed-in unit administrator, that exports into `folderPath`. */
export async function createFolderUnit(flow: ProcessingFlow, folderPath: string, envelope = true): Promise<string> {
  const unit = await serviceApi.post<{ aggregate_id: string }>('business-units', folderUnitRecord(`Izvoz ${randomUUID().slice(0, 8)}`, flow, folderPath, envelope));
  return unit.aggregate_id;
}

export const invoicePdf = (name: string, number: string) =>
  new File([textPdf([`RACUN st. ${number}`, 'Dobavitelj: Testna firma d.o.o., ID za DDV: SI12345679', 'Datum racuna: 01.12.2026', 'Znesek za placilo: 122,00 EUR'])], name, {
    type: 'application/pdf',
  });

export async function unitInvoices(businessUnitId: string): Promise<ReceivedInvoice[]> {
  return (await serviceApi.get<InvoicePage>('received-invoices', { params: { business_unit_id: businessUnitId, limit: 200, sort_ascending: true } })).results;
}

/** Submits the files to a direct-export unit and waits until the service has confirmed them all. */
export async function confirmedInvoices(businessUnitId: string, files: File[]): Promise<ReceivedInvoice[]> {
  for (const file of files) await submitInvoice(file, businessUnitId);
  for (let waited = 0; waited < 120_000; waited += 250) {
    const invoices = await unitInvoices(businessUnitId);
    if (invoices.length >= files.length && invoices.every((invoice) => invoice.status === 'CONFIRMED')) return invoices;
    if (invoices.some((invoice) => invoice.status === 'EXTRACTION_FAILED')) throw new Error('A test document failed extraction');
    await new Promise((done) => setTimeout(done, 250));
  }
  throw new Error('The service did not confirm the test documents in time');
}

export async function statusOf(invoiceId: string): Promise<string> {
  return (await serviceApi.get<ReceivedInvoice>(`received-invoices/${invoiceId}`, { params: { put_in_review: false } })).status;
}

/** A logger that keeps its records in memory, every level included. */
export function recordingLogger(): { log: Logger; records: LogRecord[] } {
  const records: LogRecord[] = [];
  const store = { add: (record: LogRecord) => records.push(record) } as unknown as LogStore;
  const log = createLogger(store);
  log.setLogLevel('trace');
  return { log, records };
}
