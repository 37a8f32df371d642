import type { Stage } from '../../core/config/settings';
import { unlocatedValue, type FieldValue } from './receivedInvoice';

export type ReviewInputKind = 'TextInput' | 'NumberInput' | 'DateInput' | 'SelectInput';

export interface SelectItem {
  title: string;
  value: string;
}

export interface ReviewField {
  input_value: FieldValue[];
  /** Catalogue key of the label. */
  label: string;
  cols: number;
  component: ReviewInputKind;
  rules?: string;
  items?: SelectItem[];
  /** Not displayed, but validated and sent. */
  hidden?: boolean;
  isSelected?: boolean;
  isHovered?: boolean;
  data_type?: string;
  allow_multiple_values?: boolean;
}

/** Field key → review field, in the order the form shows and the confirm request sends them. */
export type ReviewLayout = Record<string, ReviewField>;

export type LayoutName = 'tenant' | 'v1' | 'eslog' | 'minimax' | 'generic';

/** The tenant whose invoices are reviewed with the tenant-specific layout; none in this build. */
export const specialLayoutTenantId: string | null = null;

const labelPrefix = 'modules.dashboard.components.DetailsTab.';

export const currencies = ['EUR', 'USD', 'CHF', 'GBP', 'HRK', 'HUF', 'RSD', 'JPY', 'AUD', 'SEK', 'DKK'] as const;
const currencyItems: SelectItem[] = currencies.map((code) => ({ title: code, value: code }));
const invoiceTypeItems: SelectItem[] = [
  { title: `${labelPrefix}invoice`, value: 'Invoice' },
  { title: `${labelPrefix}proforma`, value: 'Proforma' },
];

const kinds = { Text: 'TextInput', Number: 'NumberInput', Date: 'DateInput', Select: 'SelectInput' } as const;

function field(
  label: string,
  kind: keyof typeof kinds,
  cols: number,
  options: { required?: boolean; initial?: string; items?: SelectItem[]; hidden?: boolean; labelKey?: string } = {},
): ReviewField {
  const rules = [kind === 'Date' ? 'dmy_date' : '', options.required ? 'required' : ''].filter(Boolean).join('|');
  const built: ReviewField = {
    input_value: options.initial === undefined ? [] : [unlocatedValue(options.initial)],
    label: options.labelKey ?? `${labelPrefix}${label}`,
    cols,
    component: kinds[kind],
  };
  if (rules) built.rules = rules;
  if (options.items) built.items = options.items;
  if (options.hidden) built.hidden = true;
  return built;
}

const req = { required: true };

function genericLayout(): ReviewLayout {
  return {
    supplier_name: field('supplier_name', 'Text', 6, req),
    supplier_vat_id: field('supplier_vat_id', 'Text', 6),
    invoice_number: field('invoice_number', 'Text', 6),
    purchasing_order: field('purchasing_order', 'Text', 6),
    delivery_note: field('delivery_note', 'Text', 6),
    payment_reference: field('payment_reference', 'Text', 6),
    invoice_date: field('invoice_date', 'Date', 6, req),
    received_at_date: field('received_at_date', 'Date', 6, req),
    service_date: field('service_date', 'Date', 6, req),
    payment_due_date: field('payment_due_date', 'Date', 6, req),
    total_amount: field('total_amount', 'Number', 12, req),
    invoice_type: field('invoice_type', 'Select', 12, { items: invoiceTypeItems, initial: 'Račun' }),
    currency: field('currency', 'Select', 12, { required: true, items: currencyItems, initial: 'EUR' }),
  };
}

function tenantLayout(): ReviewLayout {
  const generic = genericLayout();
  const layout: ReviewLayout = {};
  for (const [key, value] of Object.entries(generic)) {
    layout[key] = value;
    if (key === 'supplier_vat_id') layout.buyer_vat_id = field('buyer_vat_id', 'Text', 6);
    if (key === 'payment_due_date') layout.iban = field('iban', 'Text', 12);
  }
  layout.invoice_number = field('invoice_number', 'Text', 6, req);
  layout.invoice_type = field('invoice_type', 'Select', 12, { required: true, items: invoiceTypeItems, initial: 'Invoice' });
  return layout;
}

function eslogLayout(): ReviewLayout {
  return {
    vat_id_publisher: field('vat_id_publisher', 'Text', 5),
    vat_id_buyer: field('vat_id_buyer', 'Text', 5),
    invoice_number: field('invoice_number', 'Text', 6),
    payment_reference: field('payment_reference', 'Text', 6),
    invoice_date: field('invoice_date', 'Date', 4, req),
    service_provided_at_date: field('service_provided_at_date', 'Date', 4, req),
    pay_until_date: field('pay_until_date', 'Date', 4, req),
    net_amount: field('net_amount', 'Number', 4, req),
    vat_amount: field('vat_amount', 'Number', 4, req),
    total_amount: field('total_amount', 'Number', 4, req),
    IBAN: field('IBAN', 'Text', 6),
    payment_purpose_code: field('payment_purpose_code', 'Text', 6),
    currency: field('currency', 'Select', 4, { required: true, items: currencyItems, initial: 'EUR' }),
  };
}

function v1Layout(): ReviewLayout {
  return {
    vat_id_publisher: field('vat_id_publisher', 'Text', 5),
    vat_id_buyer: field('vat_id_buyer', 'Text', 5),
    inv_num: field('invoice_number', 'Text', 6),
    reference: field('payment_reference', 'Text', 6),
    inv_date: field('invoice_date', 'Date', 4, req),
    service_provided_at: field('service_provided_at_date', 'Date', 4, req),
    pay_until: field('pay_until_date', 'Date', 4),
    net: field('net_amount', 'Number', 4, req),
    vat: field('vat_amount', 'Number', 4, req),
    gross: field('total_amount', 'Number', 4, req),
    iban: field('IBAN', 'Text', 6),
    purpose_code: field('payment_purpose_code', 'Text', 6),
  };
}

function minimaxLayout(): ReviewLayout {
  return {
    supplier_vat_id: field('vat_id_publisher', 'Text', 12, req),
    invoice_number: field('invoice_number', 'Text', 6),
    payment_reference: field('payment_reference', 'Text', 6),
    invoice_date: field('invoice_date', 'Date', 4, req),
    service_date: field('service_provided_at_date', 'Date', 4, req),
    payment_due_date: field('pay_until_date', 'Date', 4, req),
    net_amount: field('net_amount', 'Number', 4),
    vat_amount: field('vat_amount', 'Number', 4),
    total_amount: field('total_amount', 'Number', 4, req),
    iban: field('IBAN', 'Text', 6),
    document_type: field('document_type', 'Text', 12, { hidden: true, initial: 'INVOICE', labelKey: 'modules.tenant.addItem.document_type' }),
    currency_code: field('currency', 'Select', 6, { required: true, items: currencyItems, initial: 'EUR' }),
  };
}

const builders: Record<LayoutName, () => ReviewLayout> = {
  tenant: tenantLayout,
  v1: v1Layout,
  eslog: eslogLayout,
  minimax: minimaxLayout,
  generic: genericLayout,
};

/** Which layout reviews a document: the first rule that matches wins. */
export function chooseLayout(tenantId: string | null | undefined, documentTypeName: string | null | undefined, specialTenantId = specialLayoutTenantId): LayoutName {
  if (specialTenantId && tenantId === specialTenantId) return 'tenant';
  const name = (documentTypeName ?? '').toLowerCase();
  if (name.includes('v1')) return 'v1';
  if (name.includes('morva')) return 'eslog';
  if (name.includes('minimax')) return 'minimax';
  return 'generic';
}

/** A fresh layout: every call builds new field objects, so no two invoices share them. */
export function buildLayout(name: LayoutName): ReviewLayout {
  return builders[name]();
}

/** The document types that carry a VAT breakdown, for the configured stage. */
export function documentTypeNames(stage: Stage) {
  return {
    eslog: [`invoice-morva-eslog-${stage}`, `invoice-morva-eslog-line-items-${stage}`],
    v1: [`invoice-morva-v1-${stage}`, `invoice-morva-v1-line-items-${stage}`],
    minimax: [`invoice-minimax-${stage}`],
  };
}

export function hasVatBreakdown(documentTypeName: string | null | undefined, stage: Stage): boolean {
  const names = documentTypeNames(stage);
  return [...names.eslog, ...names.v1, ...names.minimax].includes(documentTypeName ?? '');
}
