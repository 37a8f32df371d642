import { computed, ref } from 'vue';
import { defineStore } from 'pinia';
import type { Tenant, TenantProfile } from './tenant';
import * as organisationService from './organisationService';
import type { TenantWrite } from './organisationService';
import { patchList, type ListPatch } from './listPatch';

export const useTenantStore = defineStore('tenantStore', () => {
  const tenants = ref<Tenant[]>([]);
  const activeTenants = computed(() => tenants.value.filter((tenant) => tenant.active));

  async function fetchTenants(): Promise<Tenant[]> {
    tenants.value = (await organisationService.getTenants()).results;
    return tenants.value;
  }

  /** After a change, the service's answer replaces our copy; nothing is reloaded. */
  function patchTenants(patch: ListPatch<Tenant>): void {
    tenants.value = patchList(tenants.value, patch);
  }

  async function createTenant(model: TenantWrite): Promise<Tenant> {
    const created = await organisationService.createTenant(model);
    patchTenants({ append: created });
    return created;
  }

  async function editTenant(model: TenantWrite & { aggregate_id: string }): Promise<Tenant> {
    const { aggregate_id: id, ...body } = model;
    const updated = await organisationService.updateTenant(id, body);
    patchTenants({ replace: updated });
    return updated;
  }

  async function deleteTenant(id: string): Promise<void> {
    await organisationService.deleteTenant(id);
    patchTenants({ remove: id });
  }

  async function setStateTenant(tenant: Tenant): Promise<void> {
    await organisationService.stateChangeTenant(tenant.aggregate_id, !tenant.active);
    patchTenants({ replace: { ...tenant, active: !tenant.active } });
  }

  async function updateTenantDeveloperMode(tenant: Tenant): Promise<boolean> {
    const developerMode = !tenant.developer_mode;
    await organisationService.updateTenantDeveloperMode(developerMode);
    patchTenants({ replace: { ...tenant, developer_mode: developerMode } });
    return developerMode;
  }

  async function changeTenantLanguage({ aggregate_id: id, language }: { aggregate_id: string; language: string }): Promise<Tenant> {
    const updated = await organisationService.updateTenant(id, { language });
    patchTenants({ replace: updated });
    return updated;
  }

  async function updateTenantProfile(id: string, profile: TenantProfile): Promise<Tenant> {
    const updated = await organisationService.updateTenantProfile(id, profile);
    patchTenants({ replace: updated });
    return updated;
  }

  function $reset(): void {
    tenants.value = [];
  }

  return {
    tenants,
    activeTenants,
    fetchTenants,
    patchTenants,
    createTenant,
    editTenant,
    deleteTenant,
    setStateTenant,
    updateTenantDeveloperMode,
    changeTenantLanguage,
    updateTenantProfile,
    $reset,
  };
});
