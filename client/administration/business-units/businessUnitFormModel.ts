import type { BusinessUnit } from '../../core/organisation/businessUnit';
import { copyRecord } from '../../core/organisation/copyRecord';
import type { BusinessUnitModel } from '../../core/organisation/businessUnitService';
import type {
  ExportConfiguration,
  IntegrationType,
  MinimaxProcessingConfiguration,
  ProcessingConfiguration,
  ProcessingFlow,
} from '../../core/organisation/integration';
import type { Tenant } from '../../core/organisation/tenant';

/** The settings a business unit takes from its tenant when it has none of its own. */
type TenantDefaults = Pick<Tenant, 'integration_type' | 'integration_configuration'>;

type AnyFlags = Partial<Omit<ProcessingConfiguration, 'name'> & Omit<MinimaxProcessingConfiguration, 'name'>>;

/** The processing settings to start from: the unit's own, else the tenant's. */
function processingSource(unit: BusinessUnit | null, tenant: TenantDefaults): AnyFlags {
  return (unit?.integration_configuration?.processing_configuration ?? tenant.integration_configuration?.processing_configuration ?? {}) as AnyFlags;
}

function eslogProcessing(source: AnyFlags, flow: ProcessingFlow): ProcessingConfiguration {
  return {
    name: 'ProcessingConfigurationDto',
    document_type_name: source.document_type_name ?? '',
    batch_splitting: source.batch_splitting ?? false,
    processing_flow: flow,
    check_unique_invoices: source.check_unique_invoices ?? false,
    add_timestamp_prefix_to_exported_invoices: source.add_timestamp_prefix_to_exported_invoices ?? false,
  };
}

function minimaxProcessing(source: AnyFlags, flow: ProcessingFlow): MinimaxProcessingConfiguration {
  return {
    name: 'MinimaxProcessingConfigurationDto',
    attach_email_to_invoice: source.attach_email_to_invoice ?? false,
    ignore_small_attachments: source.ignore_small_attachments ?? false,
    send_eslog_after_processing: source.send_eslog_after_processing ?? false,
    minimax_inbox_email_address: source.minimax_inbox_email_address ?? null,
    processing_flow: flow,
    batch_splitting: source.batch_splitting ?? false,
  };
}

/** The form's copy of an existing unit, with its processing settings made explicit. */
function modelOfUnit(unit: BusinessUnit, tenant: TenantDefaults): BusinessUnitModel {
  const configuration = copyRecord(unit.integration_configuration ?? { import_configuration: null, export_configuration: null, processing_configuration: null });
  const source = processingSource(unit, tenant);
  const flow = source.processing_flow ?? 'REVIEW_REQUIRED';
  const common = {
    name: unit.name,
    ident: unit.ident,
    vat_id: unit.vat_id,
    integration_type: unit.integration_type,
    read_inbox: unit.read_inbox,
    inbox_email: unit.inbox_email,
    extract_line_items: unit.extract_line_items,
    notification_configuration: copyRecord(unit.notification_configuration),
  };
  switch (unit.integration_type) {
    case 'ESLOG':
      return { ...common, integration_configuration: { import_configuration: null, export_configuration: configuration.export_configuration, processing_configuration: eslogProcessing(source, flow) } };
    case 'MINIMAX':
      return { ...common, integration_configuration: { import_configuration: null, export_configuration: configuration.export_configuration, processing_configuration: minimaxProcessing(source, flow) } };
    case 'INFOR':
      return { ...common, integration_configuration: { import_configuration: configuration.import_configuration, export_configuration: null, processing_configuration: eslogProcessing(source, flow) } };
    default:
      throw new Error(`Unsupported integration type: ${String(unit.integration_type)}`);
  }
}

/** Minimax units come only from the synchronisation, so a Minimax tenant adds e-SLOG units by hand. */
export function newUnitType(tenant: TenantDefaults): IntegrationType {
  return tenant.integration_type === 'MINIMAX' ? 'ESLOG' : tenant.integration_type;
}

function modelOfNewUnit(tenant: TenantDefaults): BusinessUnitModel {
  const type = newUnitType(tenant);
  const source = processingSource(null, tenant);
  const common = { name: '', ident: '', vat_id: null, integration_type: type, inbox_email: null, read_inbox: true, extract_line_items: false, notification_configuration: null };
  switch (type) {
    case 'ESLOG':
      return {
        ...common,
        integration_configuration: {
          import_configuration: null,
          export_configuration: { name: 'EmailExportConfigurationDto', email: '', export_eslog_envelope: false },
          processing_configuration: eslogProcessing({ ...source, document_type_name: '' }, source.processing_flow ?? 'REVIEW_REQUIRED'),
        },
      };
    case 'INFOR':
      return {
        ...common,
        integration_configuration: {
          import_configuration: { name: 'BusinessUnitEmailImportConfigurationDto', email: '', read_directly: false },
          export_configuration: null,
          processing_configuration: eslogProcessing({ ...source, document_type_name: '' }, 'REVIEW_REQUIRED'),
        },
      };
    default:
      throw new Error(`Unsupported integration type: ${String(type)}`);
  }
}

/** The model the business-unit form edits: a deep copy of `unit`, or the defaults of a new unit. */
export function buildFormModel(unit: BusinessUnit | null, tenant: TenantDefaults): BusinessUnitModel {
  return unit ? modelOfUnit(unit, tenant) : modelOfNewUnit(tenant);
}

export const exportKinds = ['ApiExportConfigurationDto', 'EmailExportConfigurationDto', 'FolderExportConfigurationDto'] as const;
export type ExportKind = (typeof exportKinds)[number];

/** A fresh export configuration of the chosen kind: nothing of the previous kind carries over. */
export function freshExportConfiguration(kind: ExportKind): ExportConfiguration {
  switch (kind) {
    case 'EmailExportConfigurationDto':
      return { name: kind, email: '', export_eslog_envelope: false };
    case 'FolderExportConfigurationDto':
      return { name: kind, folder_path: '', export_eslog_envelope: false };
    default:
      return { name: 'ApiExportConfigurationDto', export_eslog_envelope: false };
  }
}

export function exportKindOf(configuration: ExportConfiguration | null | undefined): ExportKind {
  const name = configuration?.name;
  return exportKinds.find((kind) => kind === name) ?? 'ApiExportConfigurationDto';
}

/** What an import or Minimax mailbox's local part may hold. */
export const mailboxLocalPartPattern = /^[a-zA-Z0-9._-]+$/;

export function localPartOf(address: string | null | undefined): string {
  if (!address) return '';
  const at = address.indexOf('@');
  return at < 0 ? address : address.slice(0, at);
}

/** The whole address; with no local part, just the at sign and the domain (what the copy icon copies). */
export function fullAddress(localPart: string, domain: string): string {
  return `${localPart}@${domain}`;
}

/** Sub-forms never edit the model they were given: each change is a new copy. */
export function changedModel(model: BusinessUnitModel, change: (copy: BusinessUnitModel) => void): BusinessUnitModel {
  const copy = copyRecord(model);
  change(copy);
  return copy;
}

/** One flag of the model's processing configuration, changed in a new copy. */
export function withProcessingFlag(model: BusinessUnitModel, field: string, value: unknown): BusinessUnitModel {
  return changedModel(model, (copy) => {
    copy.integration_configuration.processing_configuration = { ...copy.integration_configuration.processing_configuration, [field]: value } as typeof copy.integration_configuration.processing_configuration;
  });
}

/** The outcome of the last Minimax connection check, shown under its button until the next one. */
export type MinimaxConnection = { ok: true; suppliers: number } | { ok: false } | null;
