import { describe, expect, it } from 'vitest';
import type { BusinessUnit } from '../../core/organisation/businessUnit';
import { displayForm, maskKeyValue, type ApiKey } from './apiKey';

describe('the masked key', () => {
  it.each([
    ['a key of 32 characters shows its first 4 and last 16', 'abcdEFGHijklMNOPqrstUVWXyz012345', 'abcd************qrstUVWXyz012345'],
    ['the service display form stays hidden', 'k3Yx************************************', 'k3Yx************************************'],
    ['a key of 16 characters shows only its first 4', 'abcdEFGHijklMNOP', 'abcd************'],
    ['a short key keeps its length', 'abcdefg', 'abcd***'],
    ['an empty key', '', ''],
  ])('%s', (_case, value, masked) => {
    expect(maskKeyValue(value)).toBe(masked);
    expect(maskKeyValue(value)).toHaveLength(value.length);
  });
});

describe('a key as the list shows it', () => {
  const units = [
    { aggregate_id: 'n', name: 'Sever' },
    { aggregate_id: 's', name: 'Jug' },
  ] as BusinessUnit[];
  const key = (changes: Partial<ApiKey>): ApiKey => ({
    aggregate_id: 'k1',
    name: 'ERP',
    value: 'abcdEFGHijklMNOPqrstUVWXyz012345',
    role: 'BU_USER',
    processing_business_unit_id: 'n',
    authorized_business_unit_ids: ['n', 's'],
    active: true,
    created_at: '2025-04-01T08:09:10.123Z',
    tenant_id: 't1',
    ...changes,
  });

  it.each([
    ['units by name', key({}), { processing_business_unit_name: 'Sever', authorized_business_unit_names: ['Sever', 'Jug'] }],
    ['"*" stays "*"', key({ authorized_business_unit_ids: ['*'] }), { authorized_business_unit_names: ['*'] }],
    ['no processing unit', key({ processing_business_unit_id: null }), { processing_business_unit_name: '' }],
    ['a unit the store does not hold', key({ processing_business_unit_id: 'gone', authorized_business_unit_ids: ['gone'] }), { processing_business_unit_name: '', authorized_business_unit_names: [''] }],
  ])('%s', (_case, given, expected) => {
    expect(displayForm(given, units)).toMatchObject({ ...expected, created_at: '2025-04-01 08:09:10', value: 'abcd************qrstUVWXyz012345' });
  });
});
