import { ref, watch, type Ref } from 'vue';
import { logger } from '../../core/logger';
import { showSnackbarMessage } from '../../core/snackbar/useSnackbar';
import type { BusinessUnit } from '../../core/organisation/businessUnit';
import type { MinimaxSupplier } from './minimaxSupplier';
import { fetchMinimaxSuppliers } from './minimaxService';

/** The Minimax suppliers of the selected business unit: loaded for a Minimax unit, empty for any other. */
export function useMinimaxSuppliers(businessUnit: Ref<BusinessUnit | null>) {
  const suppliers = ref<MinimaxSupplier[]>([]);
  // A reload answered after the unit changed again is not the list of the unit shown.
  let ticket = 0;

  async function reload(): Promise<void> {
    const unit = businessUnit.value;
    const own = ++ticket;
    if (!unit || unit.integration_type !== 'MINIMAX') {
      suppliers.value = [];
      return;
    }
    try {
      const loaded = await fetchMinimaxSuppliers(unit.aggregate_id);
      if (own !== ticket) return;
      suppliers.value = loaded;
      showSnackbarMessage('modules.dashboard.minimax_suppliers_sync_ok', 'info', 3000, true);
    } catch (error) {
      if (own !== ticket) return;
      logger.warn({ error, business_unit_id: unit.aggregate_id }, 'Failed to load Minimax suppliers');
      showSnackbarMessage('modules.dashboard.minimax_suppliers_sync_fail', 'error', 3000, true);
    }
  }

  function add(supplier: MinimaxSupplier): void {
    suppliers.value = [...suppliers.value, supplier];
  }

  watch(() => businessUnit.value?.aggregate_id, () => void reload(), { immediate: true });

  return { suppliers, reload, add };
}
