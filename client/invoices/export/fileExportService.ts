import { platform } from '../../desktop/platform';

/** Writes an invoice's export files: into a folder inside the desktop host, as downloads in a browser. */
export interface FileExportService {
  /** Fails with `ExportError`, `FolderNotFoundError` or `InvoiceAlreadyInExportError`. */
  exportAndSaveFile(folderPath: string, invoiceId: string): Promise<{ success: true }>;
}

let chosen: Promise<FileExportService> | null = null;

/** The export of this platform, loaded the first time it is needed. */
export function fileExportService(): Promise<FileExportService> {
  const folders = platform.folders;
  chosen ??= folders
    ? import('./DesktopFileExportService').then(({ DesktopFileExportService }) => new DesktopFileExportService(folders))
    : import('./WebFileExportService').then(({ WebFileExportService }) => new WebFileExportService());
  return chosen;
}
