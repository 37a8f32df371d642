import { describe, expect, it } from 'vitest';
import { automaticNotifications, keptEmails } from './notificationConfiguration';

describe('notification addresses', () => {
  it.each([
    [['a@b.si'], ['a@b.si'], false],
    [[' a@b.si ', ''], ['a@b.si'], false],
    [['a@b.si', 'a@nodot'], ['a@b.si'], true],
    [['no-at.si'], [], true],
    [['two words@b.si'], [], true],
    [[], [], false],
  ])('%j keeps %j', (entries, kept, dropped) => {
    expect(keptEmails(entries)).toEqual({ kept, dropped });
  });
});

describe('automatic notifications', () => {
  it.each([
    [{}, []],
    [{ check_unique_invoices: true }, ['duplicate_invoice']],
    [{ reject_incomplete_documents: true }, ['document_rejection']],
    [{ check_unique_invoices: true, reject_incomplete_documents: true }, ['duplicate_invoice', 'document_rejection']],
  ])('%j lists %j', (model, listed) => {
    expect(automaticNotifications(model)).toEqual(listed);
  });
});
