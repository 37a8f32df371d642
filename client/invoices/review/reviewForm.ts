import { ApiError } from '../../core/api/apiError';
import { unlocatedValue, type FieldValue } from '../model/receivedInvoice';
import type { ReviewLayout } from '../model/reviewLayouts';
import { fieldValuesOf, isProformaOf } from '../model/reviewModel';
import type { MinimaxSupplier } from '../minimax/minimaxSupplier';
import { vatTotals, type VatRowAmounts } from './vatArithmetic';

/** The form's total fields that follow the VAT rows; the v1 layout names them differently. */
function totalKeys(layout: ReviewLayout): { net: string; vat: string; gross: string } {
  return 'total_amount' in layout ? { net: 'net_amount', vat: 'vat_amount', gross: 'total_amount' } : { net: 'net', vat: 'vat', gross: 'gross' };
}

/**
 * The layout with the sums of the VAT rows written, unrounded, as the first value of its total
 * fields. A first value found on the page keeps its box: the total is still the one drawn there.
 */
export function withVatTotals(layout: ReviewLayout, rows: readonly VatRowAmounts[]): ReviewLayout {
  const totals = vatTotals(rows);
  const keys = totalKeys(layout);
  const next = { ...layout };
  for (const part of ['net', 'vat', 'gross'] as const) {
    const field = next[keys[part]];
    if (!field) continue;
    const [first, ...rest] = field.input_value;
    const written: FieldValue = { ...(first ?? unlocatedValue(null)), value: totals[part], displayValue: totals[part] };
    next[keys[part]] = { ...field, input_value: [written, ...rest] };
  }
  return next;
}

export interface ConfirmedValues {
  fields: Record<string, FieldValue[]>;
  isProforma: boolean;
}

/**
 * What the form confirms: each field's values by key without `invoice_type`, which only decides
 * whether the document is a pro-forma invoice. A Minimax supplier fills an empty supplier VAT id.
 */
export function confirmedValues(layout: ReviewLayout, supplier: MinimaxSupplier | null): ConfirmedValues {
  const all = fieldValuesOf(layout);
  const isProforma = isProformaOf(all);
  const fields = Object.fromEntries(Object.entries(all).filter(([key]) => key !== 'invoice_type'));
  if (supplier && 'supplier_vat_id' in fields && !fields.supplier_vat_id.some((value) => value.value)) {
    fields.supplier_vat_id = [{ ...unlocatedValue(supplier.TaxNumber), displayValue: supplier.TaxNumber }];
  }
  return { fields, isProforma };
}

export type ConfirmFailure =
  | { kind: 'duplicate' }
  | { kind: 'mergeRule' }
  | { kind: 'export' }
  | { kind: 'folderNotFound'; folderPath: string }
  | { kind: 'other' };

function refusal(error: unknown): { status?: number; code?: string } {
  if (!(error instanceof ApiError)) return {};
  return { status: error.status, code: error.code };
}

/**
 * How a failed confirm is answered. A duplicate number asks the user only the first time; the
 * folder export names its failures `ExportError` and `FolderNotFoundError` (the latter with the folder).
 */
export function confirmFailure(error: unknown, ignoredDuplicate: boolean): ConfirmFailure {
  const { status, code } = refusal(error);
  if (status === 400 && code === 'INVOICE_NUMBER_EXISTS' && !ignoredDuplicate) return { kind: 'duplicate' };
  if (status === 400 && code === 'BUSINESS_RULE_VIOLATION') return { kind: 'mergeRule' };
  const name = error instanceof Error ? error.name : undefined;
  if (name === 'ExportError') return { kind: 'export' };
  if (name === 'FolderNotFoundError') return { kind: 'folderNotFound', folderPath: String((error as { folderPath?: unknown }).folderPath ?? '') };
  return { kind: 'other' };
}
