import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { enableAutoUnmount } from '@vue/test-utils';
import DeleteConfirmationDialog from './DeleteConfirmationDialog.vue';
import { mountWithPlugins } from '../../test/mountWithPlugins';

enableAutoUnmount(afterEach);

const dialog = () => document.querySelector<HTMLElement>('[data-testid="confirmation-dialog"]')!;
const deleteButton = () => dialog().querySelector<HTMLButtonElement>('[data-testid="confirm"]')!;
const nameField = () => dialog().querySelector<HTMLInputElement>('[data-testid="entity-name"] input');

async function typeName(text: string): Promise<void> {
  nameField()!.value = text;
  nameField()!.dispatchEvent(new Event('input'));
  await nextTick();
}

describe('delete confirmation', () => {
  it('keeps "Delete" off for an organisation until its exact name is typed, and forgets it on reopening', async () => {
    const wrapper = mountWithPlugins(DeleteConfirmationDialog, { props: { modelValue: true, entityType: 'tenant', entityName: 'Demo d.o.o.' } });
    await nextTick();
    expect(dialog().textContent).toContain('Organization you are about to delete: Demo d.o.o.');
    expect(deleteButton().textContent?.trim()).toBe('Delete');
    expect(deleteButton().disabled).toBe(true);
    expect(dialog().textContent).not.toContain('The name does not match');

    for (const [typed, enabled, mismatch] of [
      ['Demo', false, true],
      ['demo d.o.o.', false, true],
      ['Demo d.o.o.', true, false],
    ] as const) {
      await typeName(typed);
      expect(deleteButton().disabled, typed).toBe(!enabled);
      expect(dialog().textContent?.includes('The name does not match'), typed).toBe(mismatch);
    }

    await wrapper.setProps({ modelValue: false });
    await wrapper.setProps({ modelValue: true });
    expect(nameField()!.value).toBe('');
    expect(deleteButton().disabled).toBe(true);
  });

  it.each([
    ['user', 'User you are about to delete: Ana'],
    ['business_unit', 'Business Unit you are about to delete: Ana'],
    ['webhook', 'webhook you are about to delete: Ana'],
  ])('asks no name for a %s', async (entityType, sentence) => {
    const wrapper = mountWithPlugins(DeleteConfirmationDialog, { props: { modelValue: true, entityType, entityName: 'Ana' } });
    await nextTick();
    expect(dialog().textContent).toContain(sentence);
    expect(nameField()).toBeNull();
    deleteButton().click();
    expect(wrapper.emitted('confirm')).toHaveLength(1);
  });
});
