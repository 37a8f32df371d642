import { afterEach, describe, expect, it } from 'vitest';
import { enableAutoUnmount } from '@vue/test-utils';
import TextInput from './TextInput.vue';
import { typedFieldValue } from './fieldValue';
import { mountWithPlugins } from '../../../test/mountWithPlugins';

enableAutoUnmount(afterEach);

const located = { ...typedFieldValue('Demo d.o.o.', 'Demo d.o.o.'), x: 10, y: 20, width: 100, height: 12, page_number: 1 };
const second = typedFieldValue('Druga firma', 'Druga firma');

describe('editing one entry of a text field with several values', () => {
  it.each([
    ['Enter applies the text', 'Nova firma', 'Enter', [typedFieldValue('Nova firma', 'Nova firma'), second]],
    ['leaving applies the text', 'Nova firma', 'blur', [typedFieldValue('Nova firma', 'Nova firma'), second]],
    ['Escape discards it', 'Nova firma', 'Escape', undefined],
    ['an emptied text leaves the entry as it was', '  ', 'Enter', undefined],
  ])('%s', async (_, text, finish, stored) => {
    const wrapper = mountWithPlugins(TextInput, { props: { name: 'supplier', multiple: true, modelValue: [located, second] } });
    await wrapper.findAll('.v-chip')[0].trigger('click');
    const editor = wrapper.find('[data-testid="chip-editor"] input');
    expect((editor.element as HTMLInputElement).value).toBe('Demo d.o.o.');
    await editor.setValue(text);
    await (finish === 'blur' ? editor.trigger('blur') : editor.trigger('keydown', { key: finish }));
    expect(wrapper.emitted('update:modelValue')?.at(-1)?.[0]).toEqual(stored);
    expect(wrapper.find('[data-testid="chip-editor"]').exists()).toBe(false);
  });

  it('closing a chip removes only that entry', async () => {
    const wrapper = mountWithPlugins(TextInput, { props: { name: 'supplier', multiple: true, modelValue: [located, second] } });
    await wrapper.findAll('.v-chip__close')[1].trigger('click');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([[located]]);
  });
});
