import { describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { mountWithPlugins } from '../../test/mountWithPlugins';
import NotificationConfigurationForm from './NotificationConfigurationForm.vue';
import { automaticNotifications, cleanAddresses, type NotificationConfiguration } from './notificationSettings';

describe('notification addresses', () => {
  it.each([
    [['  a@b.si ', ''], ['a@b.si'], false],
    [['a@b.si', 'name@localhost'], ['a@b.si'], true],
    [['a b@c.si', 'x@y.co.uk'], ['x@y.co.uk'], true],
    [['@b.si', 'a@.'], [], true],
    [[], [], false],
  ])('%j keeps %j (refused: %s)', (entries, kept, refused) => {
    expect(cleanAddresses(entries)).toEqual({ kept, refused });
  });
});

describe('notifications the tenant cannot switch off', () => {
  it.each([
    [{ reject_incomplete_documents: false, integration_configuration: { processing_configuration: { check_unique_invoices: false } } }, []],
    [{ reject_incomplete_documents: false, integration_configuration: { processing_configuration: { check_unique_invoices: true } } }, ['duplicate_invoice']],
    [{ reject_incomplete_documents: true, integration_configuration: { processing_configuration: null } }, ['document_rejection']],
    [{ reject_incomplete_documents: true, integration_configuration: { processing_configuration: { check_unique_invoices: true } } }, ['duplicate_invoice', 'document_rejection']],
    [null, []],
  ])('follow from %j: %j', (source, expected) => {
    expect(automaticNotifications(source)).toEqual(expected);
  });
});

const custom: NotificationConfiguration = { notification_emails: ['racuni@podjetje.si'], notify_new_document: true, auto_response_new_document: false, send_daily_summary: false };

function mountBlock(props: Record<string, unknown>) {
  return mountWithPlugins(NotificationConfigurationForm, { props: props as never });
}

describe('the notification block', () => {
  it('in a unit form stores null while the tenant defaults apply and the last custom settings when switched off', async () => {
    const block = mountBlock({ modelValue: custom, isBusinessUnitForm: true });
    const defaults = block.find('[data-testid="use-tenant-defaults"] input');
    expect(block.find('[data-testid="daily-summary"]').exists()).toBe(false);

    await block.find('[data-testid="auto-response"] input').setValue(true);
    await defaults.setValue(true);
    expect(block.find('[data-testid="notification-emails"]').exists()).toBe(false);
    await defaults.setValue(false);

    expect(block.emitted('update:modelValue')).toEqual([
      [{ ...custom, auto_response_new_document: true }],
      [null],
      [{ ...custom, auto_response_new_document: true }],
    ]);
    block.unmount();
  });

  it('starts a unit that follows its tenant with the defaults switch on and nothing else shown', () => {
    const block = mountBlock({ modelValue: null, isBusinessUnitForm: true });
    expect((block.find('[data-testid="use-tenant-defaults"] input').element as HTMLInputElement).checked).toBe(true);
    expect(block.find('[data-testid="notify-new-document"]').exists()).toBe(false);
    block.unmount();
  });

  it('drops a malformed address with its message and clears the message once all are good', async () => {
    const block = mountBlock({ modelValue: null });
    const field = block.findComponent({ name: 'VCombobox' });
    field.vm.$emit('update:modelValue', ['ok@firma.si', 'brez@pike']);
    await nextTick();
    expect(block.text()).toContain('Please enter a valid email address');
    field.vm.$emit('update:modelValue', ['ok@firma.si']);
    await nextTick();
    expect(block.text()).not.toContain('Please enter a valid email address');
    expect(block.emitted('update:modelValue')?.map(([value]) => (value as NotificationConfiguration).notification_emails)).toEqual([['ok@firma.si'], ['ok@firma.si']]);
    block.unmount();
  });

  it.each([
    [false, { reject_incomplete_documents: true }, true],
    [false, { reject_incomplete_documents: false }, false],
    [true, { reject_incomplete_documents: true }, false],
  ])('in a unit form %s with %j shows the automatic list: %s', (isBusinessUnitForm, processingConfiguration, shown) => {
    const block = mountBlock({ modelValue: custom, isBusinessUnitForm, processingConfiguration });
    expect(block.find('[data-testid="automatic-notifications"]').exists()).toBe(shown);
    block.unmount();
  });
});
