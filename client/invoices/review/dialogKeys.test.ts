import { mount } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import { useEnterAction } from './dialogKeys';

describe('a dialog answering Enter', () => {
  const open = ref(true);
  const action = vi.fn();
  mount(
    defineComponent({
      setup() {
        useEnterAction(() => open.value, action);
        return () => h('div');
      },
    }),
    { attachTo: document.body },
  );
  document.body.innerHTML += `
    <button id="behind">Confirm data</button>
    <div class="v-overlay__content"><button id="cancel">Cancel</button><p id="text">Really?</p></div>`;

  it.each([
    { where: 'the button behind that opened the dialog', id: 'behind', isOpen: true, acts: true },
    { where: 'the text of the dialog', id: 'text', isOpen: true, acts: true },
    { where: 'a button of the dialog, which presses itself', id: 'cancel', isOpen: true, acts: false },
    { where: 'the page once the dialog is closed', id: 'behind', isOpen: false, acts: false },
  ])('Enter on $where', async ({ id, isOpen, acts }) => {
    open.value = isOpen;
    await Promise.resolve();
    action.mockClear();
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    document.getElementById(id)!.dispatchEvent(enter);
    expect(action).toHaveBeenCalledTimes(acts ? 1 : 0);
    // Answered by the dialog, the key must not also press what it was on.
    expect(enter.defaultPrevented).toBe(acts);
  });
});
