import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useAppStateStore } from './appStateStore';
import type { BusinessUnit } from '../organisation/businessUnit';
import type { Tenant } from '../organisation/tenant';

const processing = (batch_splitting?: boolean) => ({
  integration_configuration: { processing_configuration: { name: 'ProcessingConfigurationDto', processing_flow: 'REVIEW_REQUIRED', ...(batch_splitting === undefined ? {} : { batch_splitting }) } },
});

describe('whether an upload is split into batches', () => {
  beforeEach(() => setActivePinia(createPinia()));

  it.each([
    { why: "the unit's own setting wins over the tenant's, off", tenant: true, unit: false, split: false },
    { why: "the unit's own setting wins over the tenant's, on", tenant: false, unit: true, split: true },
    { why: "a unit's configuration without the setting still stands for the unit", tenant: true, unit: null, split: undefined },
    { why: "a unit without a configuration follows its tenant's", tenant: true, unit: 'none', split: true },
    { why: 'no unit chosen follows the tenant', tenant: false, unit: 'no unit', split: false },
  ] as const)('$why', ({ tenant, unit, split }) => {
    const appState = useAppStateStore();
    appState.selectedTenant = processing(tenant) as unknown as Tenant;
    if (unit === 'no unit') appState.selectedBusinessUnit = null;
    else if (unit === 'none') appState.selectedBusinessUnit = { integration_configuration: null } as unknown as BusinessUnit;
    else appState.selectedBusinessUnit = processing(unit ?? undefined) as unknown as BusinessUnit;
    expect(appState.batchSplit).toBe(split);
  });
});
