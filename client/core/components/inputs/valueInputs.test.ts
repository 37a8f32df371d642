import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { enableAutoUnmount } from '@vue/test-utils';
import DateInput from './DateInput.vue';
import NumberInput from './NumberInput.vue';
import { typedFieldValue } from './fieldValue';
import { mountWithPlugins } from '../../../test/mountWithPlugins';

enableAutoUnmount(afterEach);

describe('amount field', () => {
  it('masks while typing in Slovenian and stores the plain number on leaving', async () => {
    const wrapper = mountWithPlugins(NumberInput, { props: { name: 'total', modelValue: [], locale: 'sl' } });
    const input = wrapper.find('input');
    await input.setValue('1234,567');
    expect(input.element.value).toBe('1.234,56');
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    await input.trigger('blur');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([[typedFieldValue('1234.56', '1.234,56')]]);
  });

  it('shows a value from outside with two decimals and stores nothing when it is left unchanged', async () => {
    const wrapper = mountWithPlugins(NumberInput, { props: { name: 'total', modelValue: [typedFieldValue('1234.5', '1234,5')], locale: 'en' } });
    const input = wrapper.find('input');
    expect(input.element.value).toBe('1,234.50');
    await input.trigger('blur');
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    await input.setValue('');
    await input.trigger('blur');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([[]]);
  });

  it('stores a picked suggestion itself, with its place on the document', async () => {
    const located = { ...typedFieldValue('1234.5', '1.234,50'), x: 5, y: 6, width: 70, height: 9, page_number: 2 };
    const wrapper = mountWithPlugins(NumberInput, { props: { name: 'total', modelValue: [], items: [located], locale: 'sl' } });
    const input = wrapper.find<HTMLInputElement>('input[role="combobox"]');
    await input.trigger('focus');
    await input.setValue('1234,5');
    expect(input.element.value).toBe('1.234,5');
    await input.setValue('1.234,50');
    await input.trigger('blur');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([[located]]);
  });

  it('with several values keeps each typed amount as a masked chip', async () => {
    const first = typedFieldValue('10', '10,00');
    const wrapper = mountWithPlugins(NumberInput, { props: { name: 'totals', multiple: true, modelValue: [first], locale: 'sl' } });
    expect(wrapper.findAll('.v-chip').map((chip) => chip.text())).toEqual(['10,00']);
    const input = wrapper.find('input[role="combobox"]');
    await input.trigger('focus');
    await input.setValue('1234,567');
    await input.trigger('keydown', { key: 'Enter' });
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([[first, typedFieldValue('1234.56', '1.234,56')]]);
    await wrapper.setProps({ modelValue: [first, typedFieldValue('1234.56', '1.234,56')] });
    await wrapper.findAll('.v-chip__close')[0].trigger('click');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([[typedFieldValue('1234.56', '1.234,56')]]);
  });
});

describe('date field', () => {
  afterEach(() => vi.useRealTimers());

  it('stores only the last of quickly typed texts, converted, once typing pauses', async () => {
    vi.useFakeTimers();
    const wrapper = mountWithPlugins(DateInput, {
      props: { name: 'due_date', modelValue: [], additionRefDate: [typedFieldValue('2025-03-01', '01.03.2025')] },
    });
    const input = wrapper.find('input[role="combobox"]');
    await input.trigger('focus');
    await input.setValue('+3');
    await input.setValue('+30');
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    await vi.advanceTimersByTimeAsync(299);
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    await nextTick();
    expect(wrapper.emitted('update:modelValue')).toEqual([[[typedFieldValue('2025-03-31', '31.03.2025')]]]);
  });

  it('stores a date typed just before the field is left at once, and only once', async () => {
    vi.useFakeTimers();
    const wrapper = mountWithPlugins(DateInput, { props: { name: 'received_at_date', modelValue: [] } });
    const input = wrapper.find('input[role="combobox"]');
    await input.trigger('focus');
    await input.setValue('01.12.2026');
    await input.trigger('blur');
    await nextTick();
    expect(wrapper.emitted('update:modelValue')).toEqual([[[typedFieldValue('2026-12-01', '01.12.2026')]]]);
    await vi.advanceTimersByTimeAsync(300);
    expect(wrapper.emitted('update:modelValue')).toHaveLength(1);
  });
});
