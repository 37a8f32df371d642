import { dayjs } from '../../core/i18n/dates';
import { dateFormat, serviceDateFormat } from '../../core/validation/rules';
import type { FieldValue, TextBlock } from '../model/receivedInvoice';
import type { ReviewField } from '../model/reviewLayouts';

/** What a click on the preview hands over: a field's box (with its key) or an OCR text block. */
export type ClickedBox = (FieldValue & { key?: string }) | TextBlock;
export type ClickedKind = 'textBlock' | '';

const groupingLocales: Record<string, string> = { sl: 'de-DE', en: 'en-US' };

/** An amount with thousands separators and exactly two decimals in the user's language. */
export function shownAmount(value: number, locale: string): string {
  return new Intl.NumberFormat(groupingLocales[locale] ?? 'en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(value);
}

/**
 * The value and shown text that a clicked text block gives a field: the service's reading of the
 * block as the field's kind when it has one, otherwise the block's text.
 */
export function valueFromTextBlock(key: string, block: TextBlock, locale: string): { value: string; displayValue: string } {
  const parsed = block.parsed_values ?? {};
  if (key.includes('_amount') && typeof parsed.number === 'number' && Number.isFinite(parsed.number)) {
    return { value: String(parsed.number), displayValue: shownAmount(parsed.number, locale) };
  }
  if (key === 'supplier_vat_id' && parsed.vat_id) return { value: parsed.vat_id, displayValue: parsed.vat_id };
  if (key.includes('date') && parsed.date) {
    const date = dayjs(parsed.date, serviceDateFormat, true);
    if (date.isValid()) return { value: parsed.date, displayValue: date.format(dateFormat) };
  }
  return { value: block.value, displayValue: block.value };
}

/** The field value a click makes, carrying the clicked box so that it is drawn where it was taken. */
export function clickedValue(key: string, box: ClickedBox, kind: ClickedKind, locale: string): FieldValue {
  const taken =
    kind === 'textBlock'
      ? valueFromTextBlock(key, box as TextBlock, locale)
      : { value: (box as FieldValue).value, displayValue: (box as FieldValue).displayValue ?? (box as FieldValue).value ?? '' };
  return { ...taken, x: box.x, y: box.y, width: box.width, height: box.height, page_number: box.page_number };
}

/** The text a click without a focused field copies: a block's own text, a field box's shown text. */
export function copiedText(box: ClickedBox, kind: ClickedKind): string {
  if (kind === 'textBlock') return (box as TextBlock).value;
  const value = box as FieldValue;
  return value.displayValue || (value.value ?? '');
}

/** A field after a click: a several-valued field gains the value, any other has it alone. */
export function filledField(field: ReviewField, value: FieldValue): ReviewField {
  return { ...field, input_value: field.allow_multiple_values ? [...field.input_value, value] : [value] };
}
