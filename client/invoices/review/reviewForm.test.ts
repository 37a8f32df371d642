import { describe, expect, it } from 'vitest';
import { ApiError } from '../../core/api/apiError';
import { unlocatedValue, type FieldValue } from '../model/receivedInvoice';
import { buildLayout } from '../model/reviewLayouts';
import { confirmFailure, confirmedValues, withVatTotals } from './reviewForm';

const located: FieldValue = { value: '99.00', displayValue: '99,00', x: 100, y: 200, width: 50, height: 20, page_number: 1 };
const firstValues = (layout: ReturnType<typeof buildLayout>, keys: string[]) => keys.map((key) => layout[key]?.input_value[0]?.value);

describe('the VAT rows write the form totals', () => {
  it('as unrounded sums into net, VAT and total, keeping where a found total was drawn', () => {
    const layout = buildLayout('eslog');
    layout.total_amount.input_value = [located];
    const rows = [
      { percentage: '22', net: '100', vat: '21' },
      { percentage: '9.5', net: '0.10', vat: '0.0095' },
    ];
    const written = withVatTotals(layout, rows);
    expect(firstValues(written, ['net_amount', 'vat_amount', 'total_amount'])).toEqual(['100.1', '21.0095', '121.1095']);
    expect(written.total_amount.input_value[0]).toMatchObject({ x: 100, y: 200, page_number: 1, displayValue: '121.1095' });
    expect(written.net_amount.input_value[0]).toMatchObject({ x: -1, page_number: -1 });
    expect(layout.net_amount.input_value).toEqual([]);
  });

  it.each([
    { layout: 'v1' as const, keys: ['net', 'vat', 'gross'] },
    { layout: 'minimax' as const, keys: ['net_amount', 'vat_amount', 'total_amount'] },
  ])('in the $layout layout into $keys', ({ layout, keys }) => {
    const written = withVatTotals(buildLayout(layout), [
      { percentage: '22', net: '0.10', vat: '0.20' },
      { percentage: '0', net: '0.20', vat: '0.10' },
    ]);
    expect(firstValues(written, keys)).toEqual(['0.3', '0.3', '0.6']);
  });

  it('skips a total the layout lacks', () => {
    const written = withVatTotals(buildLayout('generic'), [{ percentage: '22', net: '100', vat: '22' }]);
    expect(written.total_amount.input_value[0].value).toBe('122');
    expect('net_amount' in written).toBe(false);
  });
});

describe('what the form confirms', () => {
  it('leaves out the invoice type, which only decides pro-forma', () => {
    const layout = buildLayout('generic');
    expect(confirmedValues(layout, null)).toMatchObject({ isProforma: false });
    layout.invoice_type.input_value = [unlocatedValue('Proforma')];
    const confirmed = confirmedValues(layout, null);
    expect(confirmed.isProforma).toBe(true);
    expect(Object.keys(confirmed.fields)).not.toContain('invoice_type');
    expect(Object.keys(confirmed.fields)[0]).toBe('supplier_name');
  });

  it.each([
    { shown: [], supplier: { CustomerId: 7, Name: 'A', TaxNumber: 'SI12345678' }, sent: ['SI12345678'] },
    { shown: [unlocatedValue(null)], supplier: { CustomerId: 7, Name: 'A', TaxNumber: '12345678' }, sent: ['12345678'] },
    { shown: [unlocatedValue('SI99999999')], supplier: { CustomerId: 7, Name: 'A', TaxNumber: '12345678' }, sent: ['SI99999999'] },
    { shown: [], supplier: null, sent: [] },
  ])('a chosen supplier fills only an empty supplier VAT id: $sent', ({ shown, supplier, sent }) => {
    const layout = buildLayout('minimax');
    layout.supplier_vat_id.input_value = shown;
    expect(confirmedValues(layout, supplier).fields.supplier_vat_id.map((value) => value.value)).toEqual(sent);
  });
});

function refusal(status: number, code?: string): ApiError {
  return new ApiError('refused', { method: 'post', url: 'received-invoices/1/confirm' }, { status, statusText: '', data: code ? { code } : '', headers: {} });
}

function named(name: string, members: Record<string, unknown> = {}): Error {
  return Object.assign(new Error(name), { name, ...members });
}

describe('a failed confirm', () => {
  it.each([
    { error: refusal(400, 'INVOICE_NUMBER_EXISTS'), ignored: false, kind: 'duplicate' },
    { error: refusal(400, 'INVOICE_NUMBER_EXISTS'), ignored: true, kind: 'other' },
    { error: refusal(409, 'INVOICE_NUMBER_EXISTS'), ignored: false, kind: 'other' },
    { error: refusal(400, 'BUSINESS_RULE_VIOLATION'), ignored: false, kind: 'mergeRule' },
    { error: refusal(400, 'BUSINESS_RULE_VIOLATION'), ignored: true, kind: 'mergeRule' },
    { error: named('ExportError'), ignored: false, kind: 'export' },
    { error: refusal(500), ignored: false, kind: 'other' },
    { error: new Error('network'), ignored: false, kind: 'other' },
    { error: 'thrown text', ignored: false, kind: 'other' },
  ])('$kind after ignoring duplicates: $ignored', ({ error, ignored, kind }) => {
    expect(confirmFailure(error, ignored).kind).toBe(kind);
  });

  it('names the folder that could not be found', () => {
    expect(confirmFailure(named('FolderNotFoundError', { folderPath: 'C:\\Racuni' }), false)).toEqual({ kind: 'folderNotFound', folderPath: 'C:\\Racuni' });
  });
});
