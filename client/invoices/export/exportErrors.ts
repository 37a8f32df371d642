/** Fetching or writing an invoice's export files failed. */
export class ExportError extends Error {
  override readonly name = 'ExportError';
  constructor(
    message: string,
    readonly code = 'EXPORT_FAILED',
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

/** The folder the files should go to does not exist (any more). */
export class FolderNotFoundError extends Error {
  override readonly name = 'FolderNotFoundError';
  constructor(
    message: string,
    readonly folderPath: string,
    readonly code = 'FOLDER_NOT_FOUND',
  ) {
    super(message);
  }
}

/** Another exporter holds the invoice's export lock; nothing was changed. */
export class InvoiceAlreadyInExportError extends Error {
  override readonly name = 'InvoiceAlreadyInExportError';
  constructor(
    message: string,
    readonly invoiceId: string,
    readonly code = 'INVOICE_ALREADY_IN_EXPORT',
  ) {
    super(message);
  }
}
