import { describe, expect, it } from 'vitest';
import type { ApiKey } from './apiKey';
import { apiKeyBody, initialApiKeyForm, pickerForProcessingUnit } from './apiKeyForm';

const north = { value: 'n', title: 'Sever' };
const south = { value: 's', title: 'Jug' };
const east = { value: 'e', title: 'Vzhod' };
const units = [north, south, east];
const all = { value: '*', title: 'All' };

describe('the API key form', () => {
  it.each([
    ['a new key', null, { name: '', role: 'BU_USER', processingUnitId: null, picker: [] }],
    [
      'a key of every unit',
      { name: 'ERP', role: 'BU_ADMIN', processing_business_unit_id: 'n', authorized_business_unit_ids: ['*'] },
      { name: 'ERP', role: 'BU_ADMIN', processingUnitId: 'n', picker: [all] },
    ],
    [
      'a key of some units',
      { name: 'ERP', role: 'BU_USER', processing_business_unit_id: null, authorized_business_unit_ids: ['s', 'gone'] },
      { processingUnitId: null, picker: [south] },
    ],
  ])('starts from %s', (_case, key, expected) => {
    expect(initialApiKeyForm(key as ApiKey | null, units, all)).toMatchObject(expected);
  });

  it.each([
    ['replaces other units by the processing unit', [north, east], 's', [south]],
    ['keeps "All"', [all], 's', [all]],
    ['keeps a choice that holds it', [north, south], 's', [north, south]],
    ['leaves the picker when cleared', [north], null, [north]],
  ])('choosing a processing unit %s', (_case, picker, unit, expected) => {
    expect(pickerForProcessingUnit(picker, unit, units)).toEqual(expected);
  });

  it.each([
    ['without a processing unit sends null', { name: 'k', role: 'BU_USER' as const, processingUnitId: null, picker: [north] }, { business_unit_id: null, authorized_business_unit_ids: ['n'] }],
    ['with "All" sends "*"', { name: 'k', role: 'TENANT_ADMIN' as const, processingUnitId: 'n', picker: [all] }, { business_unit_id: 'n', authorized_business_unit_ids: ['*'] }],
  ])('a key %s', (_case, state, expected) => {
    expect(apiKeyBody(state)).toEqual({ name: 'k', role: state.role, ...expected });
  });
});
