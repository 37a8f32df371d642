import { logger } from '../../core/logger';
import { useBusinessUnitStore } from '../../core/organisation/businessUnitStore';
import type { BusinessUnit } from '../../core/organisation/businessUnit';
import { platform } from '../../desktop/platform';
import { fetchWaitingExport } from '../invoiceService';
import { createAutomaticScheduler, type FolderMap } from './automaticScheduler';
import { fileExportService } from './fileExportService';

function folderMap(units: readonly BusinessUnit[]): FolderMap {
  const folders = new Map<string, string>();
  for (const unit of units) {
    const exportConfiguration = unit.integration_configuration?.export_configuration;
    if (exportConfiguration?.name === 'FolderExportConfigurationDto') folders.set(unit.aggregate_id, exportConfiguration.folder_path);
  }
  return folders;
}

/** The client's one automatic folder export: started after sign-in, stopped at sign-out. */
export const automaticExport = createAutomaticScheduler({
  isDesktop: () => platform.folders !== null,
  // Read at every cycle, so the maps follow the business-unit store as it changes.
  folderMaps() {
    const businessUnits = useBusinessUnitStore();
    return { directExport: folderMap(businessUnits.directExportBusinessUnits), reviewRequired: folderMap(businessUnits.reviewRequiredBusinessUnits) };
  },
  waitingForExport: fetchWaitingExport,
  exportService: fileExportService,
  log: logger.getChildLogger('AutomaticScheduler'),
});
