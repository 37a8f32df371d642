import { computed, ref } from 'vue';
import { defineStore } from 'pinia';
import type { BusinessUnit } from './businessUnit';
import { flowOf, type ProcessingFlow } from './integration';
import { getBusinessUnits } from './organisationService';
import * as businessUnitService from './businessUnitService';
import type { BusinessUnitModel } from './businessUnitService';
import { patchList, type ListPatch } from './listPatch';
import { useAppStateStore } from '../session/appStateStore';

export const useBusinessUnitStore = defineStore('businessUnitStore', () => {
  const businessUnits = ref<BusinessUnit[]>([]);
  const appState = useAppStateStore();

  const activeBusinessUnits = computed(() => businessUnits.value.filter((unit) => unit.active));

  /** A unit without its own processing configuration follows the selected tenant's flow. */
  function effectiveFlow(unit: BusinessUnit): ProcessingFlow | undefined {
    const own = unit.integration_configuration?.processing_configuration;
    return own ? flowOf(own) : flowOf(appState.selectedTenant?.integration_configuration?.processing_configuration);
  }

  function exportsToFolder(unit: BusinessUnit): boolean {
    const exportConfiguration = unit.integration_configuration?.export_configuration;
    return exportConfiguration?.name === 'FolderExportConfigurationDto' && Boolean(exportConfiguration.folder_path);
  }

  const folderUnitsWithFlow = (flow: ProcessingFlow) =>
    computed(() => activeBusinessUnits.value.filter((unit) => exportsToFolder(unit) && effectiveFlow(unit) === flow));
  const directExportBusinessUnits = folderUnitsWithFlow('DIRECT_EXPORT');
  const reviewRequiredBusinessUnits = folderUnitsWithFlow('REVIEW_REQUIRED');

  async function fetchBusinessUnits(tenantId: string | null = null): Promise<BusinessUnit[]> {
    if (tenantId === null) businessUnits.value = [];
    businessUnits.value = (await getBusinessUnits()).results;
    return businessUnits.value;
  }

  /** Local changes keep the waiting-review count the list was loaded with; new units start at 0. */
  function patchBusinessUnits(patch: ListPatch<BusinessUnit>): void {
    if ('append' in patch) patch = { append: { ...patch.append, number_invoices_waiting_review: 0 } };
    if ('replace' in patch) {
      const replacement = patch.replace;
      const previous = businessUnits.value.find((unit) => unit.aggregate_id === replacement.aggregate_id);
      patch = { replace: { ...replacement, number_invoices_waiting_review: previous?.number_invoices_waiting_review ?? 0 } };
    }
    businessUnits.value = patchList(businessUnits.value, patch);
  }

  async function createBusinessUnit(model: BusinessUnitModel): Promise<BusinessUnit> {
    const created = await businessUnitService.createBusinessUnit(model);
    patchBusinessUnits({ append: created });
    return created;
  }

  /** The integration type is fixed once a unit exists, so it is never sent with a change. */
  async function editBusinessUnit(id: string, model: BusinessUnitModel): Promise<BusinessUnit> {
    const { integration_type: _fixed, ...changes } = model;
    const updated = await businessUnitService.updateBusinessUnit(id, changes);
    patchBusinessUnits({ replace: updated });
    return updated;
  }

  async function deleteBusinessUnit(id: string): Promise<void> {
    await businessUnitService.deleteBusinessUnit(id);
    patchBusinessUnits({ remove: id });
  }

  async function stateChangeBusinessUnit(unit: BusinessUnit): Promise<void> {
    await businessUnitService.stateChangeBusinessUnit(unit.aggregate_id, !unit.active);
    patchBusinessUnits({ replace: { ...unit, active: !unit.active } });
  }

  function $reset(): void {
    businessUnits.value = [];
  }

  return {
    businessUnits,
    activeBusinessUnits,
    directExportBusinessUnits,
    reviewRequiredBusinessUnits,
    fetchBusinessUnits,
    patchBusinessUnits,
    createBusinessUnit,
    editBusinessUnit,
    deleteBusinessUnit,
    stateChangeBusinessUnit,
    $reset,
  };
});
