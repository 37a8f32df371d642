import type { BusinessUnit } from '../core/organisation/businessUnit';
import { meetsRole, type Role } from '../core/permissions/roles';
import type { ReceivedInvoice } from '../invoices';

const retryable = ['WAITING_REVIEW', 'IN_REVIEW', 'EXTRACTION_FAILED'];
const movable = ['CONFIRMED', 'EXPORTED', 'EXPORT_ERROR', 'REJECTED', 'EXTRACTION_FINISHED'];
const exportable = ['CONFIRMED', 'EXPORTED', 'EXPORT_ERROR'];

/** Whether an invoice in this status has export files (the e-SLOG button, the Export entry). */
export const hasExportFiles = (invoice: Pick<ReceivedInvoice, 'status'>) => exportable.includes(invoice.status);

/** The folder a business unit exports into, when it exports into one. */
export function exportFolderOf(unit: BusinessUnit | null | undefined): string | null {
  const exportConfiguration = unit?.integration_configuration?.export_configuration;
  return exportConfiguration?.name === 'FolderExportConfigurationDto' && exportConfiguration.folder_path ? exportConfiguration.folder_path : null;
}

/** Units whose invoices a user may export again: into a folder, by e-mail, or to Minimax with e-SLOG afterwards. */
export function exportsOnRequest(unit: BusinessUnit | null | undefined): boolean {
  const configuration = unit?.integration_configuration;
  const exportName = configuration?.export_configuration?.name;
  if (exportName === 'FolderExportConfigurationDto' || exportName === 'EmailExportConfigurationDto') return true;
  const processing = configuration?.processing_configuration;
  return processing?.name === 'MinimaxProcessingConfigurationDto' && processing.send_eslog_after_processing === true;
}

export interface ActionContext {
  role: Role;
  exportUnit: BusinessUnit | null;
  inProgress: boolean;
}

export interface ActionState {
  shown: boolean;
  enabled: boolean;
}

/** Which entries of an invoice's menu a user sees, and which of them they can use now. */
export function historyActions(invoice: ReceivedInvoice, { role, exportUnit, inProgress }: ActionContext) {
  const user = meetsRole(role, 'BU_USER');
  return {
    retryExtraction: {
      shown: role === 'ADMIN',
      enabled: retryable.includes(invoice.status) && invoice.extraction_failed === true && !inProgress,
    },
    moveToWaitingReview: { shown: true, enabled: user && movable.includes(invoice.status) },
    export: { shown: exportsOnRequest(exportUnit), enabled: user && hasExportFiles(invoice) && !inProgress },
  } satisfies Record<string, ActionState>;
}

export type HistoryActionName = keyof ReturnType<typeof historyActions>;
