export type IntegrationType = 'ESLOG' | 'MINIMAX' | 'INFOR';

export const integrationTypeTitles: Readonly<Record<IntegrationType, string>> = { INFOR: 'Infor', ESLOG: 'eSlog', MINIMAX: 'Minimax' };

/** In this order in every selection list; titled by `modules.business_unit.upsert.<value in lower case>`. */
export const processingFlows = ['REVIEW_REQUIRED', 'DIRECT_EXPORT'] as const;
export type ProcessingFlow = (typeof processingFlows)[number];

export function processingFlowTitleKey(flow: ProcessingFlow): string {
  return `modules.business_unit.upsert.${flow.toLowerCase()}`;
}

export type ConfigurationName =
  | 'AzureConfigurationCreateDto'
  | 'AzureConfigurationResponseDto'
  | 'MinimaxImportExportConfigurationCreateDto'
  | 'MinimaxImportExportConfigurationResponseDto'
  | 'BusinessUnitEmailImportConfigurationDto'
  | 'EmailExportConfigurationDto'
  | 'FolderExportConfigurationDto'
  | 'ApiExportConfigurationDto'
  | 'ProcessingConfigurationDto'
  | 'MinimaxProcessingConfigurationDto'
  | 'EmptyConfiguration';

export interface AzureConfigurationCreate {
  name: 'AzureConfigurationCreateDto';
  azure_tenant_id: string;
  azure_client_id: string;
  azure_client_secret: string;
  email: string;
}
export interface AzureConfigurationResponse {
  name: 'AzureConfigurationResponseDto';
  email: string;
}
export interface MinimaxImportExportConfigurationCreate {
  name: 'MinimaxImportExportConfigurationCreateDto';
  username: string;
  password: string;
}
export interface MinimaxImportExportConfigurationResponse {
  name: 'MinimaxImportExportConfigurationResponseDto';
  username: string;
}
export interface BusinessUnitEmailImportConfiguration {
  name: 'BusinessUnitEmailImportConfigurationDto';
  email: string;
  read_directly: boolean;
}
export interface EmailExportConfiguration {
  name: 'EmailExportConfigurationDto';
  email: string;
  export_eslog_envelope: boolean;
}
export interface FolderExportConfiguration {
  name: 'FolderExportConfigurationDto';
  folder_path: string;
  export_eslog_envelope: boolean;
}
export interface ApiExportConfiguration {
  name: 'ApiExportConfigurationDto';
  export_eslog_envelope: boolean;
}
export interface ProcessingConfiguration {
  name: 'ProcessingConfigurationDto';
  document_type_name: string;
  batch_splitting: boolean;
  processing_flow: ProcessingFlow;
  check_unique_invoices: boolean;
  add_timestamp_prefix_to_exported_invoices: boolean;
}
export interface MinimaxProcessingConfiguration {
  name: 'MinimaxProcessingConfigurationDto';
  attach_email_to_invoice: boolean;
  ignore_small_attachments: boolean;
  send_eslog_after_processing: boolean;
  minimax_inbox_email_address: string | null;
  processing_flow: ProcessingFlow;
  batch_splitting: boolean;
}
export interface EmptyConfiguration {
  name: 'EmptyConfiguration';
}

export type ImportConfiguration =
  | AzureConfigurationCreate
  | AzureConfigurationResponse
  | MinimaxImportExportConfigurationCreate
  | MinimaxImportExportConfigurationResponse
  | BusinessUnitEmailImportConfiguration
  | EmptyConfiguration;
export type ExportConfiguration = EmailExportConfiguration | FolderExportConfiguration | ApiExportConfiguration | EmptyConfiguration;
export type AnyProcessingConfiguration = ProcessingConfiguration | MinimaxProcessingConfiguration | EmptyConfiguration;

export interface IntegrationConfiguration {
  import_configuration: ImportConfiguration | null;
  export_configuration: ExportConfiguration | null;
  processing_configuration: AnyProcessingConfiguration | null;
}

/** The flow of a processing configuration, when it is one that has a flow. */
export function flowOf(configuration: AnyProcessingConfiguration | null | undefined): ProcessingFlow | undefined {
  return configuration && 'processing_flow' in configuration ? configuration.processing_flow : undefined;
}

export function batchSplittingOf(configuration: AnyProcessingConfiguration | null | undefined): boolean | undefined {
  return configuration && 'batch_splitting' in configuration ? configuration.batch_splitting : undefined;
}
