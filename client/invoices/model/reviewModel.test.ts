import { describe, expect, it } from 'vitest';
import type { ExtractedField, FieldValue, ReceivedInvoice, VatRate } from './receivedInvoice';
import { buildLayout, chooseLayout, type LayoutName } from './reviewLayouts';
import { buildConfirmRequest, buildReviewModel, fieldValuesOf, toReviewVatRow } from './reviewModel';

const stage = 'production' as const;
const box = (value: string | null, page_number: number): FieldValue => ({ value, x: 10, y: 20, width: 30, height: 40, page_number, confidence_score: 0.9 });
const extracted = (name: string, ...values: FieldValue[]): ExtractedField => ({ name, data_type: 'STRING', multiple_values: false, values });

function invoice(documentType: string | null, fields: ExtractedField[] | null, vatRates: VatRate[] | null = []): ReceivedInvoice {
  return {
    aggregate_id: 'inv-1',
    business_unit_id: 'bu-1',
    status: 'IN_REVIEW',
    document_type_name: documentType,
    received_details: { fields, vat_rates: vatRates, line_items: null },
  };
}

describe('choosing the review layout', () => {
  it.each<[string | null, string | null, string | null, LayoutName]>([
    ['special', 'invoice-morva-v1-production', 'special', 'tenant'],
    ['other', 'invoice-morva-v1-production', 'special', 'v1'],
    ['t', 'invoice-morva-eslog-production', null, 'eslog'],
    ['t', 'INVOICE-MORVA-ESLOG-LINE-ITEMS-production', null, 'eslog'],
    ['t', 'invoice-minimax-production', null, 'minimax'],
    ['t', 'my-custom-model', null, 'generic'],
    ['t', null, null, 'generic'],
    [null, 'generic', null, 'generic'],
  ])('tenant %s with %s (special tenant %s) gets the %s layout', (tenantId, documentType, special, expected) => {
    expect(chooseLayout(tenantId, documentType, special)).toBe(expected);
  });

  it('builds new field objects every time', () => {
    const first = buildLayout('generic');
    first.currency.input_value[0].value = 'USD';
    expect(buildLayout('generic').currency.input_value[0].value).toBe('EUR');
  });

  it('keeps the tenant layout in its own order with its required fields', () => {
    const layout = buildLayout('tenant');
    const keys = Object.keys(layout);
    expect(keys.slice(0, 4)).toEqual(['supplier_name', 'supplier_vat_id', 'buyer_vat_id', 'invoice_number']);
    expect(keys[keys.indexOf('payment_due_date') + 1]).toBe('iban');
    expect(layout.invoice_number.rules).toContain('required');
    expect(layout.invoice_type.input_value[0].value).toBe('Invoice');
    expect(layout.invoice_type.rules).toContain('required');
  });
});

describe('building the review model', () => {
  it('starts from the initial values when nothing was extracted', () => {
    const model = buildReviewModel(invoice('anything', null), { tenantId: 't', stage });
    expect(model.invoiceInputs.currency.input_value.map((v) => v.value)).toEqual(['EUR']);
    expect(model.invoiceInputs.invoice_type.input_value[0]).toMatchObject({ value: 'Račun', page_number: -1, x: -1 });
    expect(model.invoiceInputs.supplier_name.input_value).toEqual([]);
    expect(model.vatRates).toBeNull();
    expect(model.lineItems).toEqual([]);
  });

  it('shows the first page as 1, keeps -1, and clears a field found empty', () => {
    const model = buildReviewModel(
      invoice('plain', [
        extracted('supplier_name', box('Dobavitelj d.o.o.', 0)),
        extracted('invoice_number', box('R-1', -1)),
        extracted('currency', box(null, -1)),
        extracted('total_amount'),
        extracted('not_in_layout', box('x', 0)),
      ]),
      { tenantId: 't', stage },
    );
    expect(model.invoiceInputs.supplier_name.input_value[0]).toMatchObject({ page_number: 1, displayValue: 'Dobavitelj d.o.o.' });
    expect(model.invoiceInputs.supplier_name.data_type).toBe('STRING');
    expect(model.invoiceInputs.invoice_number.input_value[0].page_number).toBe(-1);
    expect(model.invoiceInputs.currency.input_value).toEqual([]);
    expect(model.invoiceInputs.total_amount.input_value).toEqual([]);
    expect(model.invoiceInputs).not.toHaveProperty('not_in_layout');
  });

  it.each([
    ['rounds each member half up to two decimals', [{ percentage: 21.999, net: '100.005', vat: 22 }], [{ percentage: '22.00', net: '100.01', vat: '22.00' }]],
    ['starts from one row of zeros', [], [{ percentage: '0.00', net: '0.00', vat: '0.00' }]],
    ['starts from one row of zeros when the list is missing', null, [{ percentage: '0.00', net: '0.00', vat: '0.00' }]],
  ])('VAT rows: %s', (_case, rates, expected) => {
    const model = buildReviewModel(invoice('invoice-morva-eslog-production', [], rates), { tenantId: 't', stage });
    expect(model.vatRates).toEqual(expected);
  });

  it('gives a custom model no VAT section and confirms it with no VAT rows', () => {
    const model = buildReviewModel(invoice('custom-model-7', [], [{ percentage: 22, net: 1, vat: 0.22 }]), { tenantId: 't', stage });
    expect(model.vatRates).toBeNull();
    const request = buildConfirmRequest({ invoiceId: 'inv-1', fields: fieldValuesOf(model.invoiceInputs), vatRates: model.vatRates, lineItems: [] });
    expect(request.details.vat_rates).toEqual([]);
  });

  it('adds VAT rows in decimals', () => {
    expect(toReviewVatRow({ percentage: '22.00', net: '0.10', vat: '0.20' }).gross).toBe('0.30');
  });
});

describe('building the confirm request', () => {
  it('shifts page numbers back, sends typed values with -1 and keeps line items as received', () => {
    const model = buildReviewModel(
      invoice('invoice-morva-v1-production', [extracted('inv_num', box('R-7', 0)), extracted('reference', box('SI00 12', -1))], [
        { percentage: '9.5', net: '0.10', vat: '0.20' },
      ]),
      { tenantId: 't', stage },
    );
    const fields = fieldValuesOf(model.invoiceInputs);
    fields.inv_date = [{ value: '2026-03-01', x: -1, y: -1, width: -1, height: -1, page_number: -1, displayValue: '01.03.2026' }];
    const request = buildConfirmRequest({
      invoiceId: 'inv-1',
      fields,
      vatRates: model.vatRates,
      lineItems: [[extracted('description', box('Storitev', 2))]],
      minimaxSupplier: { CustomerId: 42 },
    });
    const byName = Object.fromEntries(request.details.fields.map((f) => [f.name, f.value]));
    expect(byName.inv_num).toEqual([{ x: 10, y: 20, height: 40, width: 30, value: 'R-7', page_number: 0 }]);
    expect(byName.reference[0].page_number).toBe(-1);
    expect(byName.inv_date).toEqual([{ x: -1, y: -1, height: -1, width: -1, value: '2026-03-01', page_number: -1 }]);
    expect(request.details.fields.map((f) => f.name)).toEqual(Object.keys(model.invoiceInputs));
    expect(request.details.vat_rates).toEqual([{ percentage: '9.50', net: '0.10', vat: '0.20' }]);
    expect(request.details.line_items).toEqual([[{ name: 'description', value: [{ x: 10, y: 20, height: 40, width: 30, value: 'Storitev', page_number: 2 }] }]]);
    expect(request).toMatchObject({ received_invoice_id: 'inv-1', is_proforma: false, merge_attachments: [], minimax_customer_id: 42, ignore_duplicate_check: false });
  });

  it.each([
    ['Proforma', true],
    ['Invoice', false],
    ['Račun', false],
  ])('leaves invoice_type out and reads %s as pro-forma %s', (type, proforma) => {
    const fields = fieldValuesOf(buildLayout('generic'));
    fields.invoice_type = [{ value: type, x: -1, y: -1, width: -1, height: -1, page_number: -1 }];
    const request = buildConfirmRequest({ invoiceId: 'i', fields, vatRates: null, lineItems: [] });
    expect(request.is_proforma).toBe(proforma);
    expect(request.details.fields.map((f) => f.name)).not.toContain('invoice_type');
    expect(request.minimax_customer_id).toBeNull();
  });
});
