import { describe, expect, it } from 'vitest';
import type { FieldValue, TextBlock } from '../model/receivedInvoice';
import type { ReviewField } from '../model/reviewLayouts';
import { clickedValue, copiedText, filledField, valueFromTextBlock } from './documentFill';

const block = (value: string, parsed: TextBlock['parsed_values'] = {}): TextBlock => ({ value, x: 10, y: 20, width: 30, height: 40, page_number: 2, parsed_values: parsed });

describe('a clicked text block gives a field', () => {
  it.each([
    { key: 'total_amount', block: block('1.234,50 EUR', { number: 1234.5 }), locale: 'en', value: '1234.5', shown: '1,234.50' },
    { key: 'net_amount', block: block('1.234,50', { number: 1234.5 }), locale: 'sl', value: '1234.5', shown: '1.234,50' },
    { key: 'vat_amount', block: block('-7', { number: -7 }), locale: 'en', value: '-7', shown: '-7.00' },
    // "gross" and "vat" of the v1 layout are amounts too, but only keys with "_amount" read the number.
    { key: 'gross', block: block('122,00', { number: 122 }), locale: 'en', value: '122,00', shown: '122,00' },
    { key: 'total_amount', block: block('Skupaj'), locale: 'en', value: 'Skupaj', shown: 'Skupaj' },
    { key: 'supplier_vat_id', block: block('ID za DDV: SI12345679', { vat_id: 'SI12345679' }), locale: 'en', value: 'SI12345679', shown: 'SI12345679' },
    { key: 'vat_id_publisher', block: block('SI12345679', { vat_id: 'SI12345679' }), locale: 'en', value: 'SI12345679', shown: 'SI12345679' },
    { key: 'invoice_date', block: block('Datum: 1. 12. 2026', { date: '2026-12-01' }), locale: 'en', value: '2026-12-01', shown: '01.12.2026' },
    { key: 'pay_until_date', block: block('31.12.2026', { date: '2026-12-31', number: 31.122026 }), locale: 'en', value: '2026-12-31', shown: '31.12.2026' },
    { key: 'invoice_date', block: block('kmalu', { date: 'not a date' }), locale: 'en', value: 'kmalu', shown: 'kmalu' },
    { key: 'invoice_number', block: block('2025-0042', { number: 2025 }), locale: 'en', value: '2025-0042', shown: '2025-0042' },
  ])('$key from "$block.value" ($locale): $value shown as $shown', ({ key, block, locale, value, shown }) => {
    expect(valueFromTextBlock(key, block, locale)).toEqual({ value, displayValue: shown });
  });
});

describe('a click on the page', () => {
  const fieldBox: FieldValue & { key: string } = { key: 'invoice_number', value: 'R-1', displayValue: 'R-1', x: 1, y: 2, width: 3, height: 4, page_number: 1 };

  it('carries the clicked box with the value', () => {
    expect(clickedValue('total_amount', block('122,00', { number: 122 }), 'textBlock', 'en')).toEqual({
      value: '122',
      displayValue: '122.00',
      x: 10,
      y: 20,
      width: 30,
      height: 40,
      page_number: 2,
    });
    expect(clickedValue('payment_reference', fieldBox, '', 'en')).toEqual({ value: 'R-1', displayValue: 'R-1', x: 1, y: 2, width: 3, height: 4, page_number: 1 });
  });

  it('without a focused field copies the block text or the field box text', () => {
    expect(copiedText(block('Znesek: 122,00', { number: 122 }), 'textBlock')).toBe('Znesek: 122,00');
    expect(copiedText({ ...fieldBox, displayValue: '' }, '')).toBe('R-1');
  });

  it('replaces the value of a single-valued field and adds to a several-valued one', () => {
    const taken: FieldValue = { value: 'PO-3', displayValue: 'PO-3', x: 5, y: 5, width: 5, height: 5, page_number: 1 };
    const values: FieldValue[] = [
      { ...taken, value: 'PO-1' },
      { ...taken, value: 'PO-2' },
    ];
    const single: ReviewField = { input_value: values, label: 'l', cols: 6, component: 'TextInput' };
    expect(filledField(single, taken).input_value).toEqual([taken]);
    expect(filledField({ ...single, allow_multiple_values: true }, taken).input_value.map((value) => value.value)).toEqual(['PO-1', 'PO-2', 'PO-3']);
  });
});
