import { afterEach, describe, expect, it } from 'vitest';
import { enableAutoUnmount, flushPromises } from '@vue/test-utils';
import SimpleTextInput from './SimpleTextInput.vue';
import { mountWithPlugins } from '../../../test/mountWithPlugins';

enableAutoUnmount(afterEach);

const invalid = 'Email is invalid.';

describe('when a free-text field checks its rules', () => {
  // Typing "x", leaving the changed field, then typing a valid address.
  it.each([
    ['passive', '', '', ''],
    ['lazy', '', invalid, invalid],
    ['aggressive', invalid, invalid, ''],
    ['eager', '', invalid, ''],
  ] as const)('%s: after typing %j, after leaving %j, after correcting %j', async (mode, typed, left, corrected) => {
    const wrapper = mountWithPlugins(SimpleTextInput, { props: { name: 'email', rules: 'required|email', mode } });
    const input = wrapper.find('input');
    // Keys only: leaving the field is what commits the value.
    const type = async (text: string) => {
      input.element.value = text;
      await input.trigger('input');
    };
    const shownError = async () => {
      await flushPromises();
      return wrapper.find('.v-messages').text();
    };

    await type('x');
    expect(await shownError()).toBe(typed);
    await input.trigger('change');
    await input.trigger('blur');
    expect(await shownError()).toBe(left);
    await type('ana@demo.si');
    expect(await shownError()).toBe(corrected);
  });

  it('shows the external error only while the rules pass', async () => {
    const wrapper = mountWithPlugins(SimpleTextInput, { props: { name: 'email', rules: 'email', mode: 'aggressive', externalErrorMessages: 'Taken' } });
    expect(wrapper.find('.v-messages').text()).toBe('Taken');
    await wrapper.find('input').setValue('x');
    await flushPromises();
    expect(wrapper.find('.v-messages').text()).toBe(invalid);
  });
});

describe('a parent listening to a free-text field', () => {
  it('hears each typed change once, as the field holds it', async () => {
    const heard: unknown[] = [];
    const wrapper = mountWithPlugins(SimpleTextInput, { props: { name: 'email', 'onUpdate:modelValue': (value: unknown) => heard.push(value) } });
    await wrapper.find('input').setValue('ana');
    await wrapper.find('input').setValue('ana@demo.si');
    await flushPromises();
    expect(heard).toEqual(['ana', 'ana@demo.si']);
  });
});
