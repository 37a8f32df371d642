/** Writes an invoice's export files: into a folder inside the desktop host, as downloads in a browser. */
export interface FileExportService {
  /** Fails with `ExportError`, `FolderNotFoundError` or `InvoiceAlreadyInExportError`. */
  exportAndSaveFile(folderPath: string, invoiceId: string): Promise<{ success: true }>;
}
