import { describe, expect, it } from 'vitest';
import { reactive } from 'vue';
import type { BusinessUnit } from '../../core/organisation/businessUnit';
import type { AnyProcessingConfiguration, IntegrationType } from '../../core/organisation/integration';
import { buildFormModel, exportKindOf, freshExportConfiguration, localPartOf, withProcessingFlag } from './businessUnitFormModel';

const tenantProcessing: AnyProcessingConfiguration = {
  name: 'ProcessingConfigurationDto',
  document_type_name: 'tenant-type',
  batch_splitting: true,
  processing_flow: 'DIRECT_EXPORT',
  check_unique_invoices: true,
  add_timestamp_prefix_to_exported_invoices: true,
};

const tenant = (integration_type: IntegrationType, processing: AnyProcessingConfiguration | null = tenantProcessing) => ({
  integration_type,
  integration_configuration: { import_configuration: null, export_configuration: null, processing_configuration: processing },
});

function unit(integration_type: IntegrationType, changes: Partial<BusinessUnit['integration_configuration']> = {}): BusinessUnit {
  return {
    aggregate_id: 'u-1',
    tenant_id: 't-1',
    name: 'Unit',
    ident: '123',
    vat_id: 'SI12345678',
    integration_type,
    inbox_email: 'unit@inbox.example',
    read_inbox: false,
    extract_line_items: true,
    integration_configuration: {
      import_configuration: { name: 'BusinessUnitEmailImportConfigurationDto', email: 'in@outlook.example', read_directly: true },
      export_configuration: { name: 'FolderExportConfigurationDto', folder_path: 'C:\\Izvoz', export_eslog_envelope: true },
      processing_configuration: null,
      ...changes,
    },
    notification_configuration: { notification_emails: ['a@b.si'], notify_new_document: true, auto_response_new_document: false, send_daily_summary: false },
    active: true,
  };
}

describe('the form model of a new business unit', () => {
  it.each([
    ['ESLOG', 'ESLOG', { name: 'EmailExportConfigurationDto', email: '', export_eslog_envelope: false }, null, 'DIRECT_EXPORT'],
    // Minimax units come from the synchronisation: by hand a Minimax tenant gets an e-SLOG unit.
    ['MINIMAX', 'ESLOG', { name: 'EmailExportConfigurationDto', email: '', export_eslog_envelope: false }, null, 'DIRECT_EXPORT'],
    ['INFOR', 'INFOR', null, { name: 'BusinessUnitEmailImportConfigurationDto', email: '', read_directly: false }, 'REVIEW_REQUIRED'],
  ] as const)('for a %s tenant is a %s unit', (tenantType, unitType, exportConfiguration, importConfiguration, flow) => {
    const model = buildFormModel(null, tenant(tenantType));
    expect(model).toMatchObject({ name: '', ident: '', vat_id: null, inbox_email: null, read_inbox: true, extract_line_items: false, notification_configuration: null });
    expect(model.integration_type).toBe(unitType);
    expect(model.integration_configuration).toEqual({
      import_configuration: importConfiguration,
      export_configuration: exportConfiguration,
      processing_configuration: {
        name: 'ProcessingConfigurationDto',
        document_type_name: '',
        batch_splitting: true,
        processing_flow: flow,
        check_unique_invoices: true,
        add_timestamp_prefix_to_exported_invoices: true,
      },
    });
  });

  it('starts with every flag off and review required when the tenant has no processing settings', () => {
    expect(buildFormModel(null, tenant('ESLOG', null)).integration_configuration.processing_configuration).toEqual({
      name: 'ProcessingConfigurationDto',
      document_type_name: '',
      batch_splitting: false,
      processing_flow: 'REVIEW_REQUIRED',
      check_unique_invoices: false,
      add_timestamp_prefix_to_exported_invoices: false,
    });
  });
});

describe('the form model of an existing business unit', () => {
  const ownMinimax: AnyProcessingConfiguration = {
    name: 'MinimaxProcessingConfigurationDto',
    attach_email_to_invoice: true,
    ignore_small_attachments: false,
    send_eslog_after_processing: true,
    minimax_inbox_email_address: 'org@prejeti.example',
    processing_flow: 'REVIEW_REQUIRED',
    batch_splitting: false,
  };

  it.each([
    ['ESLOG', {}, null, 'FolderExportConfigurationDto', { name: 'ProcessingConfigurationDto', processing_flow: 'DIRECT_EXPORT', document_type_name: 'tenant-type' }],
    ['INFOR', {}, 'BusinessUnitEmailImportConfigurationDto', null, { name: 'ProcessingConfigurationDto', processing_flow: 'DIRECT_EXPORT' }],
    ['MINIMAX', {}, null, 'FolderExportConfigurationDto', { name: 'MinimaxProcessingConfigurationDto', processing_flow: 'DIRECT_EXPORT', batch_splitting: true, send_eslog_after_processing: false }],
    ['MINIMAX', { processing_configuration: ownMinimax }, null, 'FolderExportConfigurationDto', { ...ownMinimax }],
  ] as const)('of type %s with processing %j keeps only what its kind uses', (type, changes, importName, exportName, processing) => {
    const model = buildFormModel(unit(type, changes), tenant('ESLOG'));
    expect(model.integration_configuration.import_configuration?.name ?? null).toBe(importName);
    expect(model.integration_configuration.export_configuration?.name ?? null).toBe(exportName);
    expect(model.integration_configuration.processing_configuration).toMatchObject(processing);
    expect(model).toMatchObject({ name: 'Unit', inbox_email: 'unit@inbox.example', read_inbox: false, extract_line_items: true });
    expect(model).not.toHaveProperty('aggregate_id');
  });

  it('is a deep copy: editing the model leaves the unit alone, even the store\'s reactive one', () => {
    const original = reactive(unit('ESLOG'));
    const model = buildFormModel(original, tenant('ESLOG'));
    (model.notification_configuration as { notification_emails: string[] }).notification_emails.push('x@y.si');
    const changed = withProcessingFlag(model, 'processing_flow', 'REVIEW_REQUIRED');
    expect(original.notification_configuration).toMatchObject({ notification_emails: ['a@b.si'] });
    expect(original.integration_configuration.processing_configuration).toBeNull();
    expect(model.integration_configuration.processing_configuration).toMatchObject({ processing_flow: 'DIRECT_EXPORT' });
    expect(changed.integration_configuration.processing_configuration).toMatchObject({ processing_flow: 'REVIEW_REQUIRED' });
  });

  it('refuses a type it does not know', () => {
    expect(() => buildFormModel(unit('OPPIS' as IntegrationType), tenant('ESLOG'))).toThrow('Unsupported integration type: OPPIS');
  });
});

describe('export kinds and mailboxes', () => {
  it.each([
    ['ApiExportConfigurationDto', { name: 'ApiExportConfigurationDto', export_eslog_envelope: false }],
    ['EmailExportConfigurationDto', { name: 'EmailExportConfigurationDto', email: '', export_eslog_envelope: false }],
    ['FolderExportConfigurationDto', { name: 'FolderExportConfigurationDto', folder_path: '', export_eslog_envelope: false }],
  ] as const)('choosing %s starts a fresh configuration of that kind', (kind, expected) => {
    expect(freshExportConfiguration(kind)).toEqual(expected);
    expect(exportKindOf(freshExportConfiguration(kind))).toBe(kind);
  });

  it.each([
    [null, 'ApiExportConfigurationDto'],
    [{ name: 'EmptyConfiguration' } as const, 'ApiExportConfigurationDto'],
  ])('an export configuration %j shows as %s', (configuration, kind) => {
    expect(exportKindOf(configuration)).toBe(kind);
  });

  it.each([
    ['office@inbox.example', 'office'],
    [null, ''],
    ['', ''],
  ])('the local part of %j is %j', (address, local) => {
    expect(localPartOf(address)).toBe(local);
  });
});
