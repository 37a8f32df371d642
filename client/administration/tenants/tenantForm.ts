import type { Tenant } from '../../core/organisation/tenant';
import type {
  AnyProcessingConfiguration,
  ExportConfiguration,
  ImportConfiguration,
  IntegrationType,
  ProcessingConfiguration,
} from '../../core/organisation/integration';
import { settingsFrom, type NotificationConfiguration } from '../notifications';

/** What the tenant forms edit and send: the tenant's members by its integration type. */
export interface TenantFormModel {
  aggregate_id?: string;
  name: string;
  language: string;
  integration_type: IntegrationType;
  setup_completed?: boolean;
  reject_incomplete_documents: boolean;
  auto_confirm_eslog_invoices: boolean;
  integration_configuration: {
    import_configuration: ImportConfiguration | null;
    export_configuration: ExportConfiguration | null;
    processing_configuration: AnyProcessingConfiguration | null;
  };
  notification_configuration: NotificationConfiguration;
  /** The version the form was opened on, so that the service refuses to write over a newer one. */
  updated_at?: string;
}

/** The tenant's notification settings, or all off without addresses when it has none. */
export function notificationSettingsOf(tenant: Tenant): NotificationConfiguration {
  return settingsFrom(tenant.notification_configuration as Partial<NotificationConfiguration> | null);
}

function copy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

function emptyProcessing(): ProcessingConfiguration {
  return {
    name: 'ProcessingConfigurationDto',
    document_type_name: '',
    batch_splitting: false,
    processing_flow: 'REVIEW_REQUIRED',
    check_unique_invoices: false,
    add_timestamp_prefix_to_exported_invoices: false,
  };
}

/** The form model of a tenant record; a deep copy, so the form never edits the record itself. */
export function tenantToForm(tenant: Tenant): TenantFormModel {
  const configuration = tenant.integration_configuration ?? { import_configuration: null, export_configuration: null, processing_configuration: null };
  const common = {
    name: tenant.name,
    language: tenant.language,
    aggregate_id: tenant.aggregate_id,
    integration_type: tenant.integration_type,
    setup_completed: tenant.setup_completed,
    reject_incomplete_documents: tenant.reject_incomplete_documents,
    auto_confirm_eslog_invoices: tenant.auto_confirm_eslog_invoices,
    notification_configuration: notificationSettingsOf(tenant),
    updated_at: tenant.updated_at,
  };
  const stored = configuration.import_configuration as { username?: string; email?: string } | null;
  switch (tenant.integration_type) {
    case 'ESLOG':
      return {
        ...common,
        integration_configuration: {
          import_configuration: null,
          export_configuration: copy(configuration.export_configuration),
          processing_configuration: copy(configuration.processing_configuration),
        },
      };
    case 'MINIMAX':
      return {
        ...common,
        integration_configuration: {
          import_configuration: { name: 'MinimaxImportExportConfigurationCreateDto', username: stored?.username ?? '', password: '' },
          export_configuration: copy(configuration.export_configuration),
          processing_configuration: { ...copy(configuration.processing_configuration), name: 'MinimaxProcessingConfigurationDto' } as AnyProcessingConfiguration,
        },
      };
    case 'INFOR': {
      const processing = { ...emptyProcessing(), ...(configuration.processing_configuration as Partial<ProcessingConfiguration> | null) };
      return {
        ...common,
        integration_configuration: {
          import_configuration: { name: 'AzureConfigurationCreateDto', email: stored?.email ?? '' } as ImportConfiguration,
          export_configuration: null,
          processing_configuration: {
            name: 'ProcessingConfigurationDto',
            document_type_name: processing.document_type_name,
            batch_splitting: processing.batch_splitting,
            processing_flow: processing.processing_flow,
            check_unique_invoices: processing.check_unique_invoices,
            add_timestamp_prefix_to_exported_invoices: processing.add_timestamp_prefix_to_exported_invoices,
          },
        },
      };
    }
    default:
      throw new Error(`Unsupported integration type: ${String(tenant.integration_type)}`);
  }
}

/** The operator's empty add form: new tenants are always Infor tenants. */
export function newTenantModel(): TenantFormModel {
  return {
    name: '',
    language: 'sl',
    integration_type: 'INFOR',
    reject_incomplete_documents: false,
    auto_confirm_eslog_invoices: true,
    integration_configuration: {
      import_configuration: { name: 'AzureConfigurationCreateDto', azure_client_id: '', azure_tenant_id: '', azure_client_secret: '', email: '' },
      export_configuration: null,
      processing_configuration: emptyProcessing(),
    },
    notification_configuration: settingsFrom(null),
  };
}

/** The integration types the form may offer: an e-SLOG tenant may move to Minimax, never back. */
export function integrationChoices(type: IntegrationType): IntegrationType[] {
  if (type === 'ESLOG') return ['MINIMAX', 'ESLOG'];
  return [type];
}

/** Choosing Minimax for an e-SLOG tenant starts its Minimax configuration afresh. */
export function switchedToMinimax(model: TenantFormModel): TenantFormModel {
  return {
    ...model,
    integration_type: 'MINIMAX',
    integration_configuration: {
      import_configuration: { name: 'MinimaxImportExportConfigurationCreateDto', username: '', password: '' },
      export_configuration: { name: 'ApiExportConfigurationDto', export_eslog_envelope: false },
      processing_configuration: {
        name: 'MinimaxProcessingConfigurationDto',
        attach_email_to_invoice: false,
        ignore_small_attachments: false,
        send_eslog_after_processing: false,
        minimax_inbox_email_address: null,
        processing_flow: 'DIRECT_EXPORT',
        batch_splitting: false,
      },
    },
  };
}

/** Cost of one page, 0 while nothing was processed. */
export function averageCostPerPage(cost: number, pages: number): number {
  return pages > 0 ? cost / pages : 0;
}
