/** What submission needs of the invoice store; the workspace and the splitting page pass theirs in. */
export interface SubmittingStore {
  processInvoiceFile(file: File, businessUnitId: string, options?: { idempotencyKey?: string }): Promise<void>;
  processBatchDocumentFile(file: File, businessUnitId: string, options?: { idempotencyKey?: string }): Promise<void>;
}

export interface ProcessOptions {
  retryCount?: number;
  delayMs?: number;
  batchSplit?: boolean;
}

export type Submittable = File | { bytes: BlobPart; type: string; name?: string };

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Submits one file, retrying every failure alike. All attempts carry one idempotency key, so an
 * attempt that timed out after the service stored the file never makes a second document.
 */
export async function processFile(file: Submittable, businessUnitId: string, invoiceStore: SubmittingStore, options: ProcessOptions = {}): Promise<void> {
  const { retryCount = 3, delayMs = 500, batchSplit = false } = options;
  const submitted = file instanceof File ? file : new File([file.bytes], file.name || 'file', { type: file.type });
  const idempotencyKey = crypto.randomUUID();
  for (let attempt = 1; ; attempt++) {
    try {
      if (batchSplit) await invoiceStore.processBatchDocumentFile(submitted, businessUnitId, { idempotencyKey });
      else await invoiceStore.processInvoiceFile(submitted, businessUnitId, { idempotencyKey });
      return;
    } catch (error) {
      if (attempt >= retryCount) throw error;
      await wait(delayMs);
    }
  }
}
