import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { enableAutoUnmount } from '@vue/test-utils';
import VatCard from './VatCard.vue';
import { mountWithPlugins } from '../../test/mountWithPlugins';
import type { ReviewVatRow } from '../model/reviewModel';

enableAutoUnmount(afterEach);

const row: ReviewVatRow = { id: 'row-1', percentage: '22.00', net: '100.00', vat: '22.00', gross: '122.00' };

function mountCard(data: ReviewVatRow = row, isDeletable = true) {
  const wrapper = mountWithPlugins(VatCard, { props: { data, isDeletable, locale: 'en' } });
  const input = (amount: string) => wrapper.get<HTMLInputElement>(`[data-testid="vat-${amount}"] input`);
  const type = async (amount: string, text: string) => {
    await input(amount).trigger('focus');
    input(amount).element.value = text;
    await input(amount).trigger('input');
    await nextTick();
  };
  const updates = () => (wrapper.emitted('update:data') ?? []) as [string, ReviewVatRow][];
  return { wrapper, input, type, updates };
}

describe('a VAT row', () => {
  it('takes VAT and gross from a changed net amount or rate, and only gross from a typed VAT', async () => {
    const card = mountCard();
    await card.type('net', '100.10');
    expect(card.updates().at(-1)).toEqual(['row-1', { ...row, net: '100.10', vat: '22.022', gross: '122.122' }]);

    await card.wrapper.setProps({ data: { ...row, vat: '22.00' } });
    await card.type('percentage', '9.5');
    expect(card.updates().at(-1)![1]).toMatchObject({ percentage: '9.5', vat: '9.5', gross: '109.5' });

    await card.type('vat', '21');
    expect(card.updates().at(-1)![1]).toEqual({ ...row, vat: '21', gross: '121' });
  });

  it('counts an emptied input as 0', async () => {
    const card = mountCard();
    await card.type('net', '');
    expect(card.updates().at(-1)![1]).toMatchObject({ net: '0', vat: '0', gross: '0' });
  });

  it('shows a VAT that follows from elsewhere in the language, but leaves the input being typed in alone', async () => {
    const card = mountCard();
    await card.wrapper.setProps({ data: { ...row, net: '1234.5', vat: '271.59' } });
    expect(card.input('vat').element.value).toBe('271.59');
    expect(card.input('net').element.value).toBe('1,234.50');
    await card.type('net', '1,234.5');
    await card.wrapper.setProps({ data: { ...row, net: '1234.5', vat: '271.59' } });
    expect(card.input('net').element.value).toBe('1,234.5');
  });

  it.each([
    { isDeletable: false, disabled: true },
    { isDeletable: true, disabled: false },
  ])('delete button disabled: $disabled when deletable is $isDeletable', async ({ isDeletable, disabled }) => {
    const card = mountCard(row, isDeletable);
    const button = card.wrapper.get<HTMLButtonElement>('[data-testid="vat-delete"]');
    expect(button.element.disabled).toBe(disabled);
    await button.trigger('click');
    expect(Boolean(card.wrapper.emitted('deleteAdditionalVat'))).toBe(!disabled);
  });
});
