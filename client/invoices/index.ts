// What the invoices feature offers the others: the received invoice's model, its service calls
// and store, and the page preview. Everything else in this folder is the feature's own.
export { eventLabelKey, historyStatuses, statusLabelKey } from './model/receivedInvoice';
export type { FieldValue, InvoiceEvent, InvoicePage, InvoiceStatus, ReceivedInvoice } from './model/receivedInvoice';
export { fetchEvents, fetchExportData, fetchInvoice } from './invoiceService';
export { useInvoiceStore } from './invoiceStore';
export { default as PdfViewer } from './preview/PdfViewer.vue';
