import { describe, expect, it } from 'vitest';
import { automaticNotifications, cleanAddresses, settingsFrom } from './notificationSettings';

describe('notification addresses', () => {
  it.each([
    [['a@b.si'], ['a@b.si'], false],
    [[' a@b.si ', ''], ['a@b.si'], false],
    [['a@b.si', 'a@nodot'], ['a@b.si'], true],
    [['no-at.si'], [], true],
    [['two words@b.si'], [], true],
    [[], [], false],
  ])('%j keeps %j (refused: %s)', (entries, kept, refused) => {
    expect(cleanAddresses(entries)).toEqual({ kept, refused });
  });
});

describe('notifications the tenant cannot switch off', () => {
  it.each([
    [{}, []],
    [{ integration_configuration: { processing_configuration: { check_unique_invoices: true } } }, ['duplicate_invoice']],
    [{ reject_incomplete_documents: true, integration_configuration: { processing_configuration: null } }, ['document_rejection']],
    [{ reject_incomplete_documents: true, integration_configuration: { processing_configuration: { check_unique_invoices: true } } }, ['duplicate_invoice', 'document_rejection']],
    [null, []],
  ])('follow from %j: %j', (source, listed) => {
    expect(automaticNotifications(source)).toEqual(listed);
  });
});

describe('settings of a record', () => {
  it('turns absent settings off, and copies the addresses', () => {
    const addresses = ['a@b.si'];
    const settings = settingsFrom({ notification_emails: addresses, notify_new_document: true });
    expect(settings).toEqual({ notification_emails: ['a@b.si'], notify_new_document: true, auto_response_new_document: false, send_daily_summary: false });
    expect(settings.notification_emails).not.toBe(addresses);
    expect(settingsFrom(null)).toEqual({ notification_emails: [], notify_new_document: false, auto_response_new_document: false, send_daily_summary: false });
  });
});
