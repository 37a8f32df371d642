import { describe, expect, it } from 'vitest';
import type { ReceivedInvoice } from '../invoices';
import { confirmedRows, localDateTime } from './historyFormat';

const value = (text: string | null) => ({ value: text, x: -1, y: -1, width: -1, height: -1, page_number: -1 });

describe('the confirmed data in the invoice dialog', () => {
  const invoice = {
    aggregate_id: 'i',
    business_unit_id: 'u',
    status: 'CONFIRMED',
    received_details: {
      fields: [
        { name: 'total_amount', data_type: 'NUMBER', values: [] },
        { name: 'invoice_date', data_type: 'DATE', values: [] },
      ],
    },
    details: {
      fields: [
        { name: 'total_amount', value: [value('1234.5')] },
        { name: 'invoice_date', value: [value('2023-06-30')] },
        { name: 'purchasing_order', value: [value('PO-1'), value('PO-2')] },
        { name: 'payment_reference', value: [value(null)] },
      ],
    },
  } as unknown as ReceivedInvoice;

  it.each([
    ['sl', ['1.234,50', '30.06.2023', 'PO-1, PO-2', '']],
    ['en', ['1,234.50', '30.06.2023', 'PO-1, PO-2', '']],
  ])('in %s', (locale, texts) => {
    expect(confirmedRows(invoice, locale).map((row) => row.text)).toEqual(texts);
  });
});

describe('times of the service in local time', () => {
  it('reads UTC with or without its zone mark', () => {
    const expected = new Date(Date.UTC(2026, 11, 1, 9, 5, 7));
    const pad = (n: number) => String(n).padStart(2, '0');
    const local = `${pad(expected.getDate())}.${pad(expected.getMonth() + 1)}.${expected.getFullYear()} ${pad(expected.getHours())}:${pad(expected.getMinutes())}:${pad(expected.getSeconds())}`;
    expect(localDateTime('2026-12-01T09:05:07Z')).toBe(local);
    expect(localDateTime('2026-12-01T09:05:07.123Z')).toBe(local);
    expect(localDateTime('2026-12-01T09:05:07')).toBe(local);
    expect(localDateTime(null)).toBe('');
  });
});
