import type { Tenant } from '../../core/organisation/tenant';
import type { BusinessUnit } from '../../core/organisation/businessUnit';
import type {
  AnyProcessingConfiguration,
  IntegrationType,
  MinimaxImportExportConfigurationCreate,
  ProcessingConfiguration,
  ProcessingFlow,
} from '../../core/organisation/integration';
import { flowOf } from '../../core/organisation/integration';
import { notificationSettingsOf, type TenantFormModel } from '../tenants';

export const erpChoices = ['pantheon', 'vasco', 'icenter', 'minimax', 'oppis', 'notsure'] as const;
export type ErpChoice = (typeof erpChoices)[number];
export type ConfigurationStep = 'EslogConfigurationSetup' | 'MinimaxConfigurationSetup' | 'OPPISConfigurationSetup';

/** Radio labels: ERP names are names, only "not sure" is a text of the catalogue. */
export const erpLabels: Record<ErpChoice, string> = {
  pantheon: 'Pantheon',
  vasco: 'Vasco',
  icenter: 'iCenter',
  minimax: 'Minimax',
  oppis: 'OpPIS',
  notsure: 'modules.initial_setup.erp_step.not_sure',
};

export function integrationTypeOf(choice: string): IntegrationType {
  return choice.toLowerCase() === 'minimax' ? 'MINIMAX' : 'ESLOG';
}

export function configurationStepOf(choice: string): ConfigurationStep {
  const erp = choice.toLowerCase();
  if (erp === 'minimax') return 'MinimaxConfigurationSetup';
  if (erp === 'oppis') return 'OPPISConfigurationSetup';
  return 'EslogConfigurationSetup';
}

export function emptyMinimaxCredentials(): MinimaxImportExportConfigurationCreate {
  return { name: 'MinimaxImportExportConfigurationCreateDto', username: '', password: '' };
}

/** A processing configuration of the plain kind with the chosen flow, keeping what `from` holds. */
function eslogProcessing(from: AnyProcessingConfiguration | null | undefined, flow: ProcessingFlow): ProcessingConfiguration {
  const own = (from ?? {}) as Partial<ProcessingConfiguration>;
  return {
    document_type_name: own.document_type_name ?? '',
    batch_splitting: own.batch_splitting ?? false,
    check_unique_invoices: own.check_unique_invoices ?? false,
    add_timestamp_prefix_to_exported_invoices: own.add_timestamp_prefix_to_exported_invoices ?? false,
    name: 'ProcessingConfigurationDto',
    processing_flow: flow,
  };
}

const apiExport = () => ({ name: 'ApiExportConfigurationDto' as const, export_eslog_envelope: false });

export interface WizardChoices {
  language: string;
  choice: ErpChoice;
  credentials: MinimaxImportExportConfigurationCreate;
  flow: ProcessingFlow;
}

/** The tenant update that completes the setup; the tenant's id goes in the address, not the body. */
export function wizardTenantBody(tenant: Tenant, { language, choice, credentials, flow }: WizardChoices): TenantFormModel & { developer_mode?: boolean } {
  const minimax = integrationTypeOf(choice) === 'MINIMAX';
  const body: TenantFormModel & { developer_mode?: boolean } = {
    aggregate_id: tenant.aggregate_id,
    name: tenant.name,
    language,
    integration_type: minimax ? 'MINIMAX' : 'ESLOG',
    integration_configuration: {
      import_configuration: minimax ? { ...credentials } : null,
      export_configuration: apiExport(),
      processing_configuration: minimax
        ? ({ name: 'MinimaxProcessingConfigurationDto' } as AnyProcessingConfiguration)
        : eslogProcessing(tenant.integration_configuration?.processing_configuration, flow),
    },
    setup_completed: true,
    reject_incomplete_documents: false,
    auto_confirm_eslog_invoices: true,
    notification_configuration: notificationSettingsOf(tenant),
  };
  if (choice === 'oppis') body.developer_mode = true;
  return body;
}

export type BusinessUnitBody = Omit<BusinessUnit, 'aggregate_id' | 'tenant_id' | 'inbox_email' | 'read_inbox' | 'active' | 'number_invoices_waiting_review'>;

/** The tenant's first business unit: always an e-SLOG unit exporting through the service. */
export function wizardBusinessUnitBody(tenant: Tenant, { choice, flow }: Pick<WizardChoices, 'choice' | 'flow'>): BusinessUnitBody {
  const minimax = integrationTypeOf(choice) === 'MINIMAX';
  return {
    ident: tenant.vat_id ?? '',
    name: tenant.name ?? '',
    vat_id: tenant.vat_id ?? null,
    integration_type: 'ESLOG',
    integration_configuration: {
      import_configuration: null,
      export_configuration: apiExport(),
      processing_configuration: minimax
        ? eslogProcessing(null, 'REVIEW_REQUIRED')
        : eslogProcessing(tenant.integration_configuration?.processing_configuration, flow),
    },
    notification_configuration: null,
    extract_line_items: false,
  };
}

/** The OpPIS connection's tenant update: the tenant as it is, typed by the stage's standard document type. */
export function oppisTenantBody(tenant: Tenant, documentTypeName: string): TenantFormModel & { developer_mode: boolean } {
  const configuration = tenant.integration_configuration;
  const processing = configuration?.processing_configuration;
  // The service answers a stored import without its secrets, a form it does not take back.
  const importConfiguration = configuration?.import_configuration?.name.endsWith('CreateDto') ? configuration.import_configuration : null;
  return {
    aggregate_id: tenant.aggregate_id,
    name: tenant.name,
    language: tenant.language,
    integration_type: tenant.integration_type,
    integration_configuration: {
      import_configuration: importConfiguration,
      export_configuration: configuration?.export_configuration ?? null,
      processing_configuration: { ...eslogProcessing(processing, flowOf(processing) ?? 'REVIEW_REQUIRED'), document_type_name: documentTypeName },
    },
    reject_incomplete_documents: tenant.reject_incomplete_documents,
    auto_confirm_eslog_invoices: tenant.auto_confirm_eslog_invoices,
    notification_configuration: notificationSettingsOf(tenant),
    developer_mode: tenant.developer_mode,
  };
}

/** The first standard document type of the service stage. */
export function standardDocumentType(stage: string): string {
  return `invoice-morva-v1-${stage}`;
}

/** The caption key of a review flow in the e-SLOG step. */
export function flowCaptionKey(flow: ProcessingFlow): string {
  return `modules.initial_setup.eslog_step.${flow.toLowerCase()}_caption`;
}
