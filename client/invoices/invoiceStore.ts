import { defineStore } from 'pinia';
import { runtimeConfig } from '../core/config/runtimeConfig';
import type { ExportConfiguration } from '../core/organisation/integration';
import type { FieldValue, InvoiceStatus, LineItem, VatRate } from './model/receivedInvoice';
import { historyStatuses } from './model/receivedInvoice';
import { buildConfirmRequest, buildReviewModel, type ReviewModel } from './model/reviewModel';
import * as invoiceService from './invoiceService';
import type { SubmitOptions } from './invoiceService';
import { fileExportService } from './export/fileExportService';

export interface MinimaxSupplier {
  CustomerId: string | number;
}

/**
 * The received-invoice calls. The store keeps no invoice: each operation asks the service and
 * converts between its records and the review form; failures reach the caller unchanged.
 */
export const useInvoiceStore = defineStore('invoiceStore', () => {
  async function getStatuses(): Promise<InvoiceStatus[]> {
    return [...historyStatuses];
  }

  async function getInvoice(invoiceId: string, tenantId: string | null | undefined, putInReview = true): Promise<ReviewModel> {
    const invoice = await invoiceService.fetchInvoice(invoiceId, putInReview);
    return buildReviewModel(invoice, { tenantId, stage: runtimeConfig.stage });
  }

  async function processInvoiceFile(file: File, businessUnitId: string, options?: SubmitOptions): Promise<void> {
    await invoiceService.submitInvoice(file, businessUnitId, options);
  }

  async function processBatchDocumentFile(file: File, businessUnitId: string | null | undefined, options?: SubmitOptions): Promise<void> {
    if (!businessUnitId) return;
    await invoiceService.submitBatchDocument(file, businessUnitId, options);
  }

  async function exportInvoiceToFolder(invoiceId: string, folderPath: string): Promise<void> {
    await (await fileExportService()).exportAndSaveFile(folderPath, invoiceId);
  }

  async function confirmAndExportInvoice(
    invoiceId: string,
    fields: Record<string, FieldValue[]>,
    vatRates: VatRate[] | null,
    lineItems: LineItem[],
    isProforma: boolean,
    mergeAttachments: string[],
    exportConfiguration: ExportConfiguration | null | undefined,
    minimaxSupplier?: MinimaxSupplier | null,
    ignoreDuplicateCheck = false,
  ): Promise<void> {
    const request = buildConfirmRequest({ invoiceId, fields, vatRates, lineItems, isProforma, mergeAttachments, minimaxSupplier, ignoreDuplicateCheck });
    await invoiceService.postConfirm(invoiceId, request);
    if (exportConfiguration?.name === 'FolderExportConfigurationDto' && exportConfiguration.folder_path) {
      await exportInvoiceToFolder(invoiceId, exportConfiguration.folder_path);
    }
  }

  const reexportInvoice = (invoiceId: string) => invoiceService.postReexport(invoiceId);
  const rejectInvoice = (invoiceId: string) => invoiceService.postReject(invoiceId);
  const moveInvoiceToWR = (invoiceId: string) => invoiceService.postPutToWaitingReview(invoiceId);
  const retryExtraction = (invoiceId: string) => invoiceService.postRetryExtraction(invoiceId);
  const notifyAboutBadInvoiceModel = (invoiceId: string) => invoiceService.postBadModel(invoiceId);

  function $reset(): void {
    // Nothing is held between calls.
  }

  return {
    getStatuses,
    getInvoice,
    processInvoiceFile,
    processBatchDocumentFile,
    confirmAndExportInvoice,
    exportInvoiceToFolder,
    reexportInvoice,
    rejectInvoice,
    moveInvoiceToWR,
    retryExtraction,
    notifyAboutBadInvoiceModel,
    $reset,
  };
});

export type InvoiceStore = ReturnType<typeof useInvoiceStore>;
