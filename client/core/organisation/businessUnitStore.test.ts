import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useBusinessUnitStore } from './businessUnitStore';
import { useAppStateStore } from '../session/appStateStore';
import type { BusinessUnit } from './businessUnit';
import type { Tenant } from './tenant';
import type { ExportConfiguration, ProcessingConfiguration } from './integration';
import { signInAs } from '../../test/demoSession';

const folder: ExportConfiguration = { name: 'FolderExportConfigurationDto', folder_path: 'C:\\Izvoz', export_eslog_envelope: true };
const processing = (flow: 'REVIEW_REQUIRED' | 'DIRECT_EXPORT'): ProcessingConfiguration => ({
  name: 'ProcessingConfigurationDto',
  document_type_name: '',
  batch_splitting: false,
  processing_flow: flow,
  check_unique_invoices: false,
  add_timestamp_prefix_to_exported_invoices: false,
});

function unit(id: string, changes: Partial<BusinessUnit> = {}, exportConfiguration: ExportConfiguration | null = folder, own: ProcessingConfiguration | null = null): BusinessUnit {
  return {
    aggregate_id: id,
    tenant_id: 't',
    name: id,
    ident: '',
    vat_id: null,
    integration_type: 'ESLOG',
    inbox_email: null,
    read_inbox: true,
    extract_line_items: false,
    integration_configuration: { import_configuration: null, export_configuration: exportConfiguration, processing_configuration: own },
    notification_configuration: null,
    active: true,
    ...changes,
  };
}

beforeEach(() => {
  setActivePinia(createPinia());
  useAppStateStore().selectedTenant = {
    integration_configuration: { import_configuration: null, export_configuration: null, processing_configuration: processing('DIRECT_EXPORT') },
  } as Tenant;
});

describe('business-unit lists', () => {
  it('sorts units into the folder-export lists by their effective flow', () => {
    const store = useBusinessUnitStore();
    store.businessUnits = [
      unit('follows-tenant'),
      unit('own-review', {}, folder, processing('REVIEW_REQUIRED')),
      unit('by-email', {}, { name: 'EmailExportConfigurationDto', email: 'a@b.si', export_eslog_envelope: false }),
      unit('empty-folder', {}, { ...folder, folder_path: '' } as ExportConfiguration),
      unit('inactive', { active: false }),
    ];
    expect(store.activeBusinessUnits.map((u) => u.aggregate_id)).toEqual(['follows-tenant', 'own-review', 'by-email', 'empty-folder']);
    expect(store.directExportBusinessUnits.map((u) => u.aggregate_id)).toEqual(['follows-tenant']);
    expect(store.reviewRequiredBusinessUnits.map((u) => u.aggregate_id)).toEqual(['own-review']);
  });

  it('patches the list with answers, keeping the waiting-review counts', () => {
    const store = useBusinessUnitStore();
    store.businessUnits = [unit('a', { number_invoices_waiting_review: 4 }), unit('b', { number_invoices_waiting_review: 2 })];
    store.patchBusinessUnits({ replace: unit('a', { name: 'renamed' }) });
    store.patchBusinessUnits({ append: unit('c', { number_invoices_waiting_review: 9 }) });
    store.patchBusinessUnits({ remove: 'b' });
    expect(store.businessUnits.map((u) => [u.aggregate_id, u.name, u.number_invoices_waiting_review])).toEqual([
      ['a', 'renamed', 4],
      ['c', 'c', 0],
    ]);
  });

  it('empties the list before loading when no tenant is named', async () => {
    await signInAs('tenant.admin');
    const store = useBusinessUnitStore();
    store.businessUnits = [unit('stale')];
    const loading = store.fetchBusinessUnits(null);
    expect(store.businessUnits).toEqual([]);
    expect((await loading).length).toBeGreaterThan(0);
    expect(store.businessUnits.map((u) => u.aggregate_id)).not.toContain('stale');
  });
});

describe('business-unit changes', () => {
  it('patches the list with each answer of the service instead of reloading it', async () => {
    await signInAs('bu.admin');
    const store = useBusinessUnitStore();
    await store.fetchBusinessUnits(null);
    const before = store.businessUnits.length;

    const created = await store.createBusinessUnit({
      name: 'Skladišče Koper',
      ident: '',
      vat_id: 'SI11111111',
      integration_type: 'ESLOG',
      inbox_email: null,
      read_inbox: true,
      extract_line_items: false,
      integration_configuration: { import_configuration: null, export_configuration: null, processing_configuration: null },
      notification_configuration: null,
    });
    expect(store.businessUnits).toHaveLength(before + 1);
    expect(store.businessUnits.at(-1)).toMatchObject({ aggregate_id: created.aggregate_id, number_invoices_waiting_review: 0, active: true });

    store.businessUnits = store.businessUnits.map((unit) => (unit.aggregate_id === created.aggregate_id ? { ...unit, number_invoices_waiting_review: 5 } : unit));
    const { aggregate_id: _id, tenant_id: _tenant, active: _active, number_invoices_waiting_review: _count, ...model } = created;
    const edited = await store.editBusinessUnit(created.aggregate_id, { ...model, name: 'Skladišče Koper 2' });
    expect(edited.name).toBe('Skladišče Koper 2');
    expect(store.businessUnits.find((unit) => unit.aggregate_id === created.aggregate_id)).toMatchObject({ name: 'Skladišče Koper 2', number_invoices_waiting_review: 5 });

    await store.stateChangeBusinessUnit(edited);
    expect(store.businessUnits.find((unit) => unit.aggregate_id === created.aggregate_id)?.active).toBe(false);
    await store.fetchBusinessUnits(null);
    expect(store.businessUnits.find((unit) => unit.aggregate_id === created.aggregate_id)?.active).toBe(false);

    await store.deleteBusinessUnit(created.aggregate_id);
    expect(store.businessUnits.map((unit) => unit.aggregate_id)).not.toContain(created.aggregate_id);
    await store.fetchBusinessUnits(null);
    expect(store.businessUnits).toHaveLength(before);
  });
});
