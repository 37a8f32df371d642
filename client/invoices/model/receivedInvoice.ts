/** The client's view of a received-invoice record; the service may send more than is read here. */

/** A found value and where it stands: pixels of the page at 300 dpi, top-left origin; -1 when not located. */
export interface FieldValue {
  value: string | null;
  x: number;
  y: number;
  width: number;
  height: number;
  /** 0-based in the service's records, 1-based inside the client; -1 when not located. */
  page_number: number;
  confidence_score?: number;
  /** Client only: the value as shown. */
  displayValue?: string;
}

export type FieldDataType = 'STRING' | 'NUMBER' | 'DATE' | 'VAT_ID' | 'AUTHOR';

export interface ExtractedField {
  name: string;
  data_type?: FieldDataType | string;
  multiple_values?: boolean;
  values: FieldValue[];
}

export interface VatRate {
  percentage: string | number | null;
  net: string | number | null;
  vat: string | number | null;
}

/** A line item is a row of fields, with page numbers as the service wrote them. */
export type LineItem = ExtractedField[];

export interface TextBlock {
  value: string;
  x: number;
  y: number;
  width: number;
  height: number;
  page_number: number;
  parsed_values?: { number?: number; vat_id?: string; date?: string };
}

export interface InvoiceSource {
  type: 'EMAIL' | 'UPLOAD' | string;
  from_email?: string | null;
  subject?: string | null;
  created_at?: string | null;
}

export const invoiceStatuses = [
  'CREATED',
  'EXTRACTION_IN_PROGRESS',
  'EXTRACTION_FINISHED',
  'EXTRACTION_FAILED',
  'WAITING_REVIEW',
  'IN_REVIEW',
  'CONFIRMED',
  'EXPORTED',
  'REJECTED',
  'MERGED',
  'EXPORT_ERROR',
] as const;

export type InvoiceStatus = (typeof invoiceStatuses)[number];

/** What the History page filters by, in its order. */
export const historyStatuses: readonly InvoiceStatus[] = Object.freeze([
  'CREATED',
  'EXTRACTION_IN_PROGRESS',
  'EXTRACTION_FINISHED',
  'WAITING_REVIEW',
  'IN_REVIEW',
  'CONFIRMED',
  'EXPORTED',
  'REJECTED',
  'MERGED',
]);

/** Catalogue key of a status's text; `IN_EXPORT`, reported by the service while exporting, has one too. */
export const statusLabelKey = (status: InvoiceStatus | 'IN_EXPORT' | string) => `invoice_statuses.${status}`;

export interface ReceivedInvoice {
  aggregate_id: string;
  business_unit_id: string;
  status: InvoiceStatus | 'IN_EXPORT' | string;
  created_at?: string;
  updated_at?: string;
  s3_location?: { original_file_name?: string | null } | null;
  file?: string | null;
  adjusted_file?: string | null;
  source?: InvoiceSource | null;
  document_type_name?: string | null;
  received_details?: { fields?: ExtractedField[] | null; vat_rates?: VatRate[] | null; line_items?: LineItem[] | null } | null;
  text_blocks?: TextBlock[] | Record<string, TextBlock> | null;
  details?: { fields?: ExtractedField[] | null } | null;
  is_proforma?: boolean;
  processed_by?: string | null;
  extraction_failed?: boolean;
  supplier_name?: string | null;
  supplier_vat_id?: string | null;
  recognition_type?: string | null;
}

export const invoiceEventNames = [
  'ReceivedInvoiceCreated',
  'ReceivedInvoiceExtractionStarted',
  'ReceivedInvoiceExtractionFinished',
  'ReceivedInvoiceExtractionFailed',
  'ReceivedInvoiceWaitingReview',
  'ReceivedInvoiceInReview',
  'ReceivedInvoiceConfirmed',
  'ReceivedInvoiceInExport',
  'ReceivedInvoiceExported',
  'ReceivedInvoiceExportError',
  'ReceivedInvoiceRejected',
  'ReceivedInvoiceMerged',
  'ReceivedInvoiceAttachmentsMerged',
] as const;

export interface InvoiceEvent {
  event_id: string;
  entity_id: string;
  name: (typeof invoiceEventNames)[number] | string;
  event_time: string;
  modified_by?: string | null;
  version?: number;
  event_json?: Record<string, unknown>;
}

export const eventLabelKey = (name: string) => `modules.history.components.InvoiceDialog.events.${name}`;

/** What the export of an invoice into a folder fetches. */
export interface ExportData {
  xml_url: string;
  original_url: string;
  file_name: string;
  envelope_url?: string | null;
}

/** A page of a key-set paged list. */
export interface InvoicePage {
  results: ReceivedInvoice[];
  last_id: string | null;
}

/** A field value that was typed, not found on the page. */
export function unlocatedValue(value: string | null): FieldValue {
  return { value, x: -1, y: -1, width: -1, height: -1, page_number: -1 };
}
