import { beforeEach, describe, expect, it } from 'vitest';
import { useTenantStore } from './tenantStore';
import { signInAs } from '../../test/demoSession';

const newTenant = {
  name: 'Trgovina Novak d.o.o.',
  language: 'sl',
  integration_type: 'INFOR' as const,
  reject_incomplete_documents: false,
  auto_confirm_eslog_invoices: true,
  integration_configuration: {
    import_configuration: { name: 'AzureConfigurationCreateDto' as const, azure_tenant_id: 't', azure_client_id: 'c', azure_client_secret: 's', email: '' },
    export_configuration: null,
    processing_configuration: null,
  },
};

beforeEach(async () => {
  await signInAs('operator');
});

describe('tenant store writes', () => {
  it('patches its list with every answer of the service', async () => {
    const store = useTenantStore();
    await store.fetchTenants();
    const before = store.tenants.length;

    const created = await store.createTenant(newTenant);
    expect(store.tenants).toHaveLength(before + 1);
    expect(created).toMatchObject({ name: 'Trgovina Novak d.o.o.', active: true, setup_completed: false });

    const renamed = await store.editTenant({ aggregate_id: created.aggregate_id, name: 'Trgovina Novak', updated_at: created.updated_at });
    expect(store.tenants.find((t) => t.aggregate_id === created.aggregate_id)?.name).toBe('Trgovina Novak');

    // The list that still shows the first version may not write over the second.
    await expect(store.editTenant({ aggregate_id: created.aggregate_id, name: 'Stale', updated_at: created.updated_at })).rejects.toMatchObject({
      status: 409,
    });

    await store.setStateTenant(renamed);
    expect(store.tenants.find((t) => t.aggregate_id === created.aggregate_id)?.active).toBe(false);
    expect(store.activeTenants.map((t) => t.aggregate_id)).not.toContain(created.aggregate_id);

    const changed = await store.changeTenantLanguage({ aggregate_id: created.aggregate_id, language: 'en' });
    expect(changed.language).toBe('en');

    const profiled = await store.updateTenantProfile(created.aggregate_id, {
      company_name: 'Trgovina Novak',
      address: null,
      city: null,
      postal_code: null,
      country: 'SI',
      vat_id: null,
      phone_number: null,
      billing_email: null,
    });
    expect(profiled.profile?.company_name).toBe('Trgovina Novak');

    await store.deleteTenant(created.aggregate_id);
    expect(store.tenants.map((t) => t.aggregate_id)).not.toContain(created.aggregate_id);
    expect((await store.fetchTenants()).map((t) => t.aggregate_id)).not.toContain(created.aggregate_id);
  });

  it('refuses to delete an active tenant and keeps it listed', async () => {
    const store = useTenantStore();
    const created = await store.createTenant({ ...newTenant, name: 'Aktivna d.o.o.' });
    await expect(store.deleteTenant(created.aggregate_id)).rejects.toMatchObject({ status: 409 });
    expect(store.tenants.map((t) => t.aggregate_id)).toContain(created.aggregate_id);
  });
});
