import { logger } from '../../core/logger';
import type { HostFolders } from '../../desktop/hostFolders';
import { fetchExportData, patchStatus } from '../invoiceService';
import { FolderNotFoundError } from './exportErrors';
import { failedExport } from './exportFailure';
import { exportFileNames, numberedName } from './exportFileNames';
import type { FileExportService } from './fileExportInterface';

const log = logger.getChildLogger('DesktopFileExportService');

// Another export that chose the same free name at the same moment wins the name; the loser
// looks again. Each look sees at least one more file, so a few looks always suffice.
const attemptsPerFile = 5;
const nameTaken = (error: unknown) => /a file of that name exists/.test(error instanceof Error ? error.message : String(error));

const since = (start: number) => Math.round(performance.now() - start);

/** Writes the e-SLOG XML, the PDF and the envelope into a folder through the desktop host. */
export class DesktopFileExportService implements FileExportService {
  constructor(private readonly folders: HostFolders) {}

  async exportAndSaveFile(folderPath: string, invoiceId: string): Promise<{ success: true }> {
    const started = performance.now();
    log.debug({ invoiceId, folderPath }, 'Exporting invoice to folder');
    if (!(await this.folderExists(folderPath))) throw new FolderNotFoundError('Folder not found.', folderPath, 'SAVE_TO_FOLDER_FAILED');
    try {
      log.debug({ invoice_id: invoiceId }, 'Fetching export data');
      const data = await fetchExportData(invoiceId, true);
      log.debug({ invoice_id: invoiceId, duration_ms: since(started) }, 'Export data fetched');

      const names = exportFileNames(data.file_name, Boolean(data.envelope_url));
      const wanted: [string, string][] = [
        [data.xml_url, names.xml],
        [data.original_url, names.pdf],
      ];
      if (data.envelope_url && names.envelope) wanted.push([data.envelope_url, names.envelope]);
      const files: { url: string; wanted: string; name: string }[] = [];
      for (const [url, name] of wanted) files.push({ url, wanted: name, name: await this.freeName(folderPath, name) });
      const savingStarted = performance.now();
      await Promise.all(files.map((file) => this.writeNewFile(folderPath, file)));
      log.info({ invoice_id: invoiceId, duration_ms: since(savingStarted), files: files.length }, 'File saving operations completed');

      await patchStatus(invoiceId, 'EXPORTED');
      log.info({ invoice_id: invoiceId, duration_ms: since(started) }, 'exportAndSaveFile completed');
      return { success: true };
    } catch (error) {
      throw await failedExport(error, { invoiceId, folderPath, platform: 'desktop' }, 'Failed to export invoice files to folder.');
    }
  }

  /** A path the host cannot use (not absolute, not local) is a folder that is not there. */
  private async folderExists(folderPath: string): Promise<boolean> {
    try {
      return await this.folders.pathExists(folderPath);
    } catch (error) {
      log.warn({ error, folder_path: folderPath }, 'The export folder cannot be looked at');
      return false;
    }
  }

  private async freeName(folderPath: string, wanted: string): Promise<string> {
    if (!(await this.folders.pathExists(await this.folders.joinPath(folderPath, wanted)))) return wanted;
    return this.nextNumberedName(folderPath, wanted);
  }

  private async nextNumberedName(folderPath: string, wanted: string): Promise<string> {
    const entries = await this.folders.readDirectory(folderPath);
    return numberedName(
      wanted,
      entries.map((entry) => entry.name),
    );
  }

  private async writeNewFile(folderPath: string, file: { url: string; wanted: string; name: string }): Promise<string> {
    let name = file.name;
    for (let attempt = 1; ; attempt++) {
      try {
        await this.folders.downloadToFile(file.url, await this.folders.joinPath(folderPath, name));
        return name;
      } catch (error) {
        if (!nameTaken(error) || attempt === attemptsPerFile) throw error;
        name = await this.nextNumberedName(folderPath, file.wanted);
      }
    }
  }
}
