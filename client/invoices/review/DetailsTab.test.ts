import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { enableAutoUnmount, flushPromises } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import DetailsTab, { type ConfirmPayload } from './DetailsTab.vue';
import { mountWithPlugins } from '../../test/mountWithPlugins';
import { unlocatedValue, type ReceivedInvoice } from '../model/receivedInvoice';
import { buildLayout, type LayoutName, type ReviewLayout } from '../model/reviewLayouts';
import type { VatRow } from '../model/reviewModel';
import type { MinimaxSupplier } from '../minimax/minimaxSupplier';

enableAutoUnmount(afterEach);
afterEach(() => vi.useRealTimers());

const invoice: ReceivedInvoice = { aggregate_id: 'inv-1', business_unit_id: 'bu-1', status: 'IN_REVIEW' };

function mountForm(options: { layout?: LayoutName; fill?: (layout: ReviewLayout) => void; vatRates?: VatRow[] | null; suppliers?: MinimaxSupplier[]; canAct?: boolean } = {}) {
  setActivePinia(createPinia());
  const layout = buildLayout(options.layout ?? 'generic');
  options.fill?.(layout);
  // The form may announce its fields while it is still being mounted, before there is a wrapper.
  const mounted: { wrapper?: ReturnType<typeof mountWithPlugins<typeof DetailsTab>> } = {};
  const wrapper = mountWithPlugins(DetailsTab, {
    props: {
      activeInvoice: invoice,
      invoiceInputDetails: layout,
      'onUpdate:invoiceInputDetails': (next: ReviewLayout) => mounted.wrapper?.setProps({ invoiceInputDetails: next }),
      preventFocusOut: false,
      'onUpdate:preventFocusOut': (next: boolean) => mounted.wrapper?.setProps({ preventFocusOut: next }),
      vatRates: options.vatRates ?? null,
      suppliers: options.suppliers ?? [],
      canAct: options.canAct ?? true,
    },
  });
  mounted.wrapper = wrapper;
  const fields = () => wrapper.props('invoiceInputDetails') as ReviewLayout;
  const focusEvents = () => (wrapper.emitted('focus-field') ?? []).map(([key]) => key);
  return { wrapper, fields, focusEvents };
}

describe('focus in the review form', () => {
  it('reaches the preview 300 ms after a field is entered and leaves 300 ms after it is left', async () => {
    vi.useFakeTimers();
    const form = mountForm();
    const field = form.wrapper.get('[data-field-key="invoice_number"]');
    await field.trigger('focusin');
    expect(form.fields().invoice_number.isSelected).toBe(true);
    vi.advanceTimersByTime(299);
    expect(form.focusEvents()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(form.focusEvents()).toEqual(['invoice_number']);

    await field.trigger('focusout');
    expect(form.fields().invoice_number.isSelected).toBe(false);
    vi.advanceTimersByTime(300);
    expect(form.focusEvents()).toEqual(['invoice_number', null]);
  });

  it('stays on the field when a click on the page took the focus away', async () => {
    vi.useFakeTimers();
    const form = mountForm();
    const field = form.wrapper.get('[data-field-key="total_amount"]');
    await field.trigger('focusin');
    vi.advanceTimersByTime(300);
    await field.trigger('focusout');
    await form.wrapper.setProps({ preventFocusOut: true });
    vi.advanceTimersByTime(300);
    await nextTick();
    expect(form.focusEvents()).toEqual(['total_amount']);
    expect(form.wrapper.props('preventFocusOut')).toBe(false);
  });

  it('keeps the value a click on the page gave a field when it puts the focus back into it', async () => {
    const form = mountForm();
    const taken = { value: '100', displayValue: '100,00', x: 1048, y: 1341, width: 319, height: 54, page_number: 1 };
    // The pane hands the filled fields down and asks for the focus in the same turn, as after a click.
    void form.wrapper.setProps({ invoiceInputDetails: { ...form.fields(), total_amount: { ...form.fields().total_amount, input_value: [taken] } } });
    await form.wrapper.vm.focusInput('total_amount');
    await flushPromises();
    expect(form.fields().total_amount.input_value).toEqual([taken]);
    expect(form.fields().total_amount.isSelected).toBe(true);
    expect(document.activeElement).toBe(form.wrapper.get('[data-field-key="total_amount"] input:not([type="hidden"])').element);
  });

  it('highlights a field whose box is under the pointer', async () => {
    const form = mountForm();
    await form.wrapper.setProps({ invoiceInputDetails: { ...form.fields(), invoice_number: { ...form.fields().invoice_number, isHovered: true } } });
    expect(form.wrapper.get('[data-field-key="invoice_number"]').classes()).toContain('details-tab__field--hovered');
    expect(form.wrapper.get('[data-field-key="supplier_name"]').classes()).not.toContain('details-tab__field--hovered');
  });
});

describe('the VAT section', () => {
  const row = (percentage: string, net: string, vat: string): VatRow => ({ percentage, net, vat });

  it('writes the totals after a row changes and keeps between one and five rows', async () => {
    const form = mountForm({ layout: 'eslog', vatRates: [row('0.00', '0.00', '0.00')] });
    const card = () => form.wrapper.findAll('[data-testid^="vat-card-"]');
    const type = async (index: number, amount: string, text: string) => {
      const input = card()[index].get<HTMLInputElement>(`[data-testid="vat-${amount}"] input`);
      await input.trigger('focus');
      input.element.value = text;
      await input.trigger('input');
    };
    expect(card()[0].get('[data-testid="vat-delete"]').attributes('disabled')).toBeDefined();

    await type(0, 'percentage', '22');
    await type(0, 'net', '100');
    await type(0, 'vat', '21');
    const totals = () => ['net_amount', 'vat_amount', 'total_amount'].map((key) => form.fields()[key].input_value[0]?.value);
    expect(totals()).toEqual(['100', '21', '121']);

    const add = form.wrapper.get('[data-testid="vat-add"]');
    for (let rows = 2; rows <= 5; rows++) await add.trigger('click');
    expect(card()).toHaveLength(5);
    expect(add.attributes('disabled')).toBeDefined();
    await add.trigger('click');
    expect(card()).toHaveLength(5);
    // Adding a row of zeros changes no total.
    expect(totals()).toEqual(['100', '21', '121']);

    await type(1, 'net', '0.10');
    await type(2, 'net', '0.20');
    expect(totals()).toEqual(['100.3', '21', '121.3']);
    await card()[0].get('[data-testid="vat-delete"]').trigger('click');
    expect(card()).toHaveLength(4);
    expect(totals()).toEqual(['0.3', '0', '0.3']);
    // Five rows of three inputs each take a while to mount on a busy machine.
  }, 20_000);

  it('is absent for a document type without a breakdown', () => {
    expect(mountForm({ vatRates: null }).wrapper.find('[data-testid="vat-section"]').exists()).toBe(false);
  });
});

describe('confirming', () => {
  const filled = (layout: ReviewLayout) => {
    for (const key of ['invoice_date', 'received_at_date', 'service_date', 'payment_due_date']) layout[key].input_value = [unlocatedValue('2026-12-01')];
    layout.supplier_name.input_value = [unlocatedValue('Dobavitelj d.o.o.')];
    layout.total_amount.input_value = [unlocatedValue('122.00')];
  };
  const confirms = (wrapper: ReturnType<typeof mountForm>['wrapper']) => (wrapper.emitted('confirm-invoice') ?? []).map(([payload]) => payload as ConfirmPayload);

  it('sends nothing while a required field is empty', async () => {
    const form = mountForm();
    await form.wrapper.get('[data-testid="confirm-invoice"]').trigger('click');
    await flushPromises();
    expect(confirms(form.wrapper)).toEqual([]);
    expect(form.wrapper.text()).toContain('required');
  });

  it('shows why it refused: the first field in error gets the focus and its message', async () => {
    const form = mountForm({ fill: (layout) => (filled(layout), (layout.received_at_date.input_value = [])) });
    await form.wrapper.get('[data-testid="confirm-invoice"]').trigger('click');
    await flushPromises();
    expect(confirms(form.wrapper)).toEqual([]);
    const field = form.wrapper.get('[data-field-key="received_at_date"]');
    expect(field.text()).toContain('This field is required.');
    expect(field.element.contains(document.activeElement)).toBe(true);
  });

  it('confirms an extracted amount over a thousand, located on the page, as it came', async () => {
    const located = { value: '1525.00', displayValue: '1525.00', x: 1435, y: 778, width: 406, height: 31, page_number: 1 };
    const form = mountForm({ fill: (layout) => (filled(layout), (layout.total_amount.input_value = [located])) });
    expect((form.wrapper.get('[data-field-key="total_amount"] input').element as HTMLInputElement).value).toBe('1,525.00');
    await form.wrapper.get('[data-testid="confirm-invoice"]').trigger('click');
    await flushPromises();
    expect(confirms(form.wrapper).map((payload) => payload.fields.total_amount)).toEqual([[located]]);
  });

  it('asks before confirming a duplicate number and then sends the same values again', async () => {
    const form = mountForm({ fill: filled });
    await form.wrapper.get('[data-testid="confirm-invoice"]').trigger('click');
    await flushPromises();
    const [first] = confirms(form.wrapper);
    expect(first).toMatchObject({ isProforma: false, ignoreDuplicate: false, supplier: null, vatRates: null });
    expect(first.fields.supplier_name[0].value).toBe('Dobavitelj d.o.o.');
    expect(Object.keys(first.fields)).not.toContain('invoice_type');

    (form.wrapper.vm as unknown as { showDuplicateWarning: () => void }).showDuplicateWarning();
    await flushPromises();
    const dialog = document.querySelector('[data-testid="duplicate-invoice-dialog"]');
    expect(dialog?.textContent).toContain('An invoice with this invoice number already exists.');
    (document.querySelector('[data-testid="duplicate-confirm"]') as HTMLButtonElement).click();
    await flushPromises();
    expect(confirms(form.wrapper)[1]).toEqual({ ...first, ignoreDuplicate: true });
  });

  it('offers the actions to reviewers only', () => {
    expect(mountForm({ canAct: false }).wrapper.find('[data-testid="review-actions"]').exists()).toBe(false);
    expect(mountForm({ canAct: true }).wrapper.findAll('[data-testid="review-actions"] button')).toHaveLength(3);
  });
});

describe('the specially drawn fields', () => {
  it('swaps the issuer and buyer VAT ids', async () => {
    const form = mountForm({
      layout: 'eslog',
      fill: (layout) => {
        layout.vat_id_publisher.input_value = [unlocatedValue('SI11111111')];
        layout.vat_id_buyer.input_value = [unlocatedValue('SI22222222')];
      },
    });
    await form.wrapper.get('[data-testid="swap-vat-ids"]').trigger('click');
    expect(form.fields().vat_id_publisher.input_value[0].value).toBe('SI22222222');
    expect(form.fields().vat_id_buyer.input_value[0].value).toBe('SI11111111');
  });

  it('draws the supplier VAT id as the Minimax picker with the matching supplier chosen, and plain without suppliers', async () => {
    const suppliers = [
      { CustomerId: 5, Name: 'Elektro d.o.o.', TaxNumber: 'SI55667788' },
      { CustomerId: 6, Name: 'Dobavitelj d.o.o.', TaxNumber: 'SI12345678' },
    ];
    const fill = (layout: ReviewLayout) => {
      layout.supplier_vat_id.input_value = [unlocatedValue('SI 12345678')];
    };
    const picker = mountForm({ layout: 'minimax', suppliers, fill });
    expect(picker.wrapper.find('[data-testid="minimax-supplier-input"]').exists()).toBe(true);
    expect(picker.wrapper.get<HTMLInputElement>('[data-field-key="supplier_vat_id"] input').element.value).toBe('Dobavitelj d.o.o. (SI12345678)');

    const plain = mountForm({ layout: 'minimax', suppliers: [], fill });
    expect(plain.wrapper.find('[data-testid="minimax-supplier-input"]').exists()).toBe(false);
    expect(plain.wrapper.get<HTMLInputElement>('[data-field-key="supplier_vat_id"] input').element.value).toBe('SI 12345678');
  });
});
