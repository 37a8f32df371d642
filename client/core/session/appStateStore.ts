import { computed, ref } from 'vue';
import { defineStore } from 'pinia';
import type { Tenant } from '../organisation/tenant';
import type { BusinessUnit } from '../organisation/businessUnit';
import { batchSplittingOf } from '../organisation/integration';
import { getMyTenant } from '../organisation/organisationService';

export const useAppStateStore = defineStore('appStateStore', () => {
  const navDrawer = ref(false);
  const selectedTenant = ref<Tenant | null>(null);
  const selectedBusinessUnit = ref<BusinessUnit | null>(null);

  const isTenantActive = computed(() => selectedTenant.value?.active !== false);
  const tenantSetupCompleted = computed(() => (selectedTenant.value ? selectedTenant.value.setup_completed : undefined));
  const batchSplit = computed(() => {
    const own = selectedBusinessUnit.value?.integration_configuration?.processing_configuration;
    return own
      ? batchSplittingOf(own)
      : batchSplittingOf(selectedTenant.value?.integration_configuration?.processing_configuration);
  });

  async function fetchTenant(): Promise<Tenant> {
    selectedTenant.value = await getMyTenant();
    return selectedTenant.value;
  }

  function $reset(): void {
    selectedTenant.value = null;
    selectedBusinessUnit.value = null;
  }

  return { navDrawer, selectedTenant, selectedBusinessUnit, isTenantActive, tenantSetupCompleted, batchSplit, fetchTenant, $reset };
});
