import type { ProcessingFlow } from '../core/organisation/integration';

/** The business unit record of an e-SLOG unit that exports into `folderPath`, for unit and end-to-end tests alike. */
export function folderUnitRecord(name: string, flow: ProcessingFlow, folderPath: string, envelope = true) {
  return {
    name,
    ident: '',
    vat_id: null,
    integration_type: 'ESLOG',
    inbox_email: null,
    read_inbox: false,
    extract_line_items: false,
    notification_configuration: null,
    integration_configuration: {
      import_configuration: null,
      export_configuration: { name: 'FolderExportConfigurationDto', folder_path: folderPath, export_eslog_envelope: envelope },
      processing_configuration: { name: 'ProcessingConfigurationDto', processing_flow: flow },
    },
  };
}
