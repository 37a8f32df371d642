import { describe, expect, it } from 'vitest';
import { emptyFilter, historyQuery, type HistoryFilter, type HistorySearch } from './historyQuery';

const filter = (changes: Partial<HistoryFilter>): HistoryFilter => ({ ...emptyFilter(), ...changes });

describe('the History list request', () => {
  it.each<[string, HistoryFilter, HistorySearch | null, Record<string, unknown>]>([
    ['an empty filter', emptyFilter(), null, { sort_ascending: false }],
    ['a business unit', filter({ businessUnitId: 'bu-1' }), null, { sort_ascending: false, business_unit_id: 'bu-1' }],
    ['a status', filter({ status: 'EXPORTED' }), null, { sort_ascending: false, status: 'EXPORTED' }],
    [
      'typed dates',
      filter({ createdDateFrom: '01.12.2026', createdDateTo: '31.12.2026' }),
      null,
      { sort_ascending: false, from_date: '2026-12-01', to_date: '2026-12-31' },
    ],
    ['a date that is no date', filter({ createdDateFrom: '31.02.2026' }), null, { sort_ascending: false }],
    [
      'an invoice number with the filter',
      filter({ businessUnitId: 'bu-1', status: 'CONFIRMED' }),
      { field: 'document_id_number', text: ' 2026-15 ' },
      { sort_ascending: false, business_unit_id: 'bu-1', status: 'CONFIRMED', document_id_number: '2026-15' },
    ],
    ['a supplier VAT id', emptyFilter(), { field: 'supplier_vat_id', text: 'SI123' }, { sort_ascending: false, supplier_vat_id: 'SI123' }],
    ['an empty search text', emptyFilter(), { field: 'file_name', text: '  ' }, { sort_ascending: false }],
  ])('%s', (_case, given, search, expected) => {
    expect(historyQuery(given, search)).toEqual(expected);
  });
});
