import { computed, ref } from 'vue';
import { defineStore } from 'pinia';
import type { Tenant } from './tenant';
import { getTenants } from './organisationService';
import { patchList, type ListPatch } from './listPatch';

export const useTenantStore = defineStore('tenantStore', () => {
  const tenants = ref<Tenant[]>([]);
  const activeTenants = computed(() => tenants.value.filter((tenant) => tenant.active));

  async function fetchTenants(): Promise<Tenant[]> {
    tenants.value = (await getTenants()).results;
    return tenants.value;
  }

  /** After a change, the service's answer replaces our copy; nothing is reloaded. */
  function patchTenants(patch: ListPatch<Tenant>): void {
    tenants.value = patchList(tenants.value, patch);
  }

  function $reset(): void {
    tenants.value = [];
  }

  return { tenants, activeTenants, fetchTenants, patchTenants, $reset };
});
