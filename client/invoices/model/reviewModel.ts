import type { Stage } from '../../core/config/settings';
import { sumTwoDecimals, toTwoDecimals } from './decimal';
import type { ExtractedField, FieldValue, LineItem, ReceivedInvoice, VatRate } from './receivedInvoice';
import { buildLayout, chooseLayout, hasVatBreakdown, specialLayoutTenantId, type ReviewLayout } from './reviewLayouts';

/** A VAT row as the form holds it: two-decimal texts. */
export interface VatRow {
  percentage: string;
  net: string;
  vat: string;
}

/** A VAT row in the review, with its own id and the gross amount. */
export interface ReviewVatRow extends VatRow {
  id: string;
  gross: string;
}

export interface ReviewModel {
  invoice: ReceivedInvoice;
  invoiceInputs: ReviewLayout;
  /** Null for a document type without a VAT breakdown. */
  vatRates: VatRow[] | null;
  lineItems: LineItem[];
}

/** The client counts pages from 1; the service from 0. -1 (not located) stays -1 both ways. */
export const pageFromService = (page: number) => (page >= 0 ? page + 1 : page);
export const pageToService = (page: number) => (page > 0 ? page - 1 : page);

function loadedField(field: ExtractedField): ExtractedField {
  return {
    ...field,
    values: (field.values ?? []).map((value) => ({ ...value, page_number: pageFromService(value.page_number), displayValue: value.value ?? '' })),
  };
}

export function toVatRow(rate: VatRate): VatRow {
  return { percentage: toTwoDecimals(rate.percentage), net: toTwoDecimals(rate.net), vat: toTwoDecimals(rate.vat) };
}

export function toReviewVatRow(row: VatRow): ReviewVatRow {
  return { ...row, id: crypto.randomUUID(), gross: sumTwoDecimals(row.net, row.vat) };
}

export interface LayoutContext {
  tenantId: string | null | undefined;
  stage: Stage;
  specialTenantId?: string | null;
}

/** The review form of `invoice`: its layout filled with what the service extracted. */
export function buildReviewModel(invoice: ReceivedInvoice, context: LayoutContext): ReviewModel {
  const layoutName = chooseLayout(context.tenantId, invoice.document_type_name, context.specialTenantId ?? specialLayoutTenantId);
  const invoiceInputs = buildLayout(layoutName);
  const details = invoice.received_details;
  for (const field of (details?.fields ?? []).map(loadedField)) {
    const reviewField = invoiceInputs[field.name];
    if (!reviewField) continue;
    const first = field.values[0]?.value;
    invoiceInputs[field.name] = {
      ...reviewField,
      data_type: field.data_type,
      allow_multiple_values: field.multiple_values,
      input_value: first !== null && first !== undefined && first !== '' ? field.values : [],
    };
  }
  let vatRates: VatRow[] | null = null;
  if (hasVatBreakdown(invoice.document_type_name, context.stage)) {
    const rates = details?.vat_rates ?? [];
    vatRates = rates.length ? rates.map(toVatRow) : [{ percentage: '0.00', net: '0.00', vat: '0.00' }];
  }
  return { invoice, invoiceInputs, vatRates, lineItems: details?.line_items ?? [] };
}

/** A field value as the confirm request carries it. */
export interface SentValue {
  x: number;
  y: number;
  height: number;
  width: number;
  value: string | null;
  page_number: number;
}

export interface ConfirmRequest {
  received_invoice_id: string;
  details: {
    fields: { name: string; value: SentValue[] }[];
    vat_rates: VatRow[];
    line_items: { name: string; value: SentValue[] }[][];
  };
  is_proforma: boolean;
  merge_attachments: string[];
  minimax_customer_id: string | number | null;
  ignore_duplicate_check: boolean;
}

function sentValue(value: FieldValue, page: number): SentValue {
  return { x: value.x, y: value.y, height: value.height, width: value.width, value: value.value, page_number: page };
}

export interface ConfirmInput {
  invoiceId: string;
  /** Field key → its values, in layout order; may include `invoice_type`. */
  fields: Record<string, FieldValue[]>;
  vatRates: VatRate[] | null;
  lineItems: LineItem[];
  /** When not given, the form's `invoice_type` decides. */
  isProforma?: boolean;
  mergeAttachments?: string[];
  minimaxSupplier?: { CustomerId: string | number } | null;
  ignoreDuplicateCheck?: boolean;
}

/** Whether the form's `invoice_type` makes the document a pro-forma invoice. */
export function isProformaOf(fields: Record<string, FieldValue[]>): boolean {
  return fields.invoice_type?.[0]?.value === 'Proforma';
}

/** The form's values as the service takes them back: `value` lists, service page numbers, two-decimal VAT rows. */
export function buildConfirmRequest(input: ConfirmInput): ConfirmRequest {
  const fields = Object.entries(input.fields)
    .filter(([name]) => name !== 'invoice_type')
    .map(([name, values]) => ({ name, value: values.map((value) => sentValue(value, pageToService(value.page_number))) }));
  return {
    received_invoice_id: input.invoiceId,
    details: {
      fields,
      vat_rates: (input.vatRates ?? []).map(toVatRow),
      line_items: input.lineItems.map((row) =>
        row.map((field) => ({ name: field.name, value: (field.values ?? []).map((value) => sentValue(value, value.page_number)) })),
      ),
    },
    is_proforma: input.isProforma ?? isProformaOf(input.fields),
    merge_attachments: input.mergeAttachments ?? [],
    minimax_customer_id: input.minimaxSupplier?.CustomerId ?? null,
    ignore_duplicate_check: input.ignoreDuplicateCheck ?? false,
  };
}

/** The form's values by key, from a filled layout. */
export function fieldValuesOf(layout: ReviewLayout): Record<string, FieldValue[]> {
  return Object.fromEntries(Object.entries(layout).map(([key, field]) => [key, field.input_value]));
}
