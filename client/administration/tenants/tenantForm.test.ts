import { describe, expect, it } from 'vitest';
import type { Tenant } from '../../core/organisation/tenant';
import { averageCostPerPage, integrationChoices, newTenantModel, switchedToMinimax, tenantToForm } from './tenantForm';

const processing = {
  name: 'ProcessingConfigurationDto',
  document_type_name: 'invoice-morva-v1-production',
  batch_splitting: true,
  processing_flow: 'DIRECT_EXPORT',
  check_unique_invoices: true,
  add_timestamp_prefix_to_exported_invoices: false,
} as const;
const apiExport = { name: 'ApiExportConfigurationDto', export_eslog_envelope: true } as const;

function tenant(changes: Partial<Tenant>): Tenant {
  return {
    aggregate_id: 't-1',
    name: 'Nova d.o.o.',
    language: 'en',
    integration_type: 'ESLOG',
    integration_configuration: { import_configuration: null, export_configuration: apiExport, processing_configuration: processing },
    setup_completed: true,
    reject_incomplete_documents: true,
    auto_confirm_eslog_invoices: false,
    notification_configuration: null,
    developer_mode: false,
    profile: null,
    vat_id: 'SI12345679',
    active: true,
    updated_at: '2025-03-01T10:00:00.000Z',
    ...changes,
  };
}

describe('tenantToForm', () => {
  it.each([
    ['ESLOG', tenant({}), null, apiExport, processing],
    [
      'MINIMAX',
      tenant({
        integration_type: 'MINIMAX',
        integration_configuration: {
          import_configuration: { name: 'MinimaxImportExportConfigurationResponseDto', username: 'demo.minimax' },
          export_configuration: apiExport,
          processing_configuration: { name: 'MinimaxProcessingConfigurationDto', processing_flow: 'REVIEW_REQUIRED' } as never,
        },
      }),
      // The stored password never comes back: an empty one keeps it.
      { name: 'MinimaxImportExportConfigurationCreateDto', username: 'demo.minimax', password: '' },
      apiExport,
      { name: 'MinimaxProcessingConfigurationDto', processing_flow: 'REVIEW_REQUIRED' },
    ],
    [
      'INFOR',
      tenant({
        integration_type: 'INFOR',
        integration_configuration: {
          import_configuration: { name: 'AzureConfigurationResponseDto', email: 'in@nova.example' },
          export_configuration: apiExport,
          processing_configuration: processing,
        },
      }),
      { name: 'AzureConfigurationCreateDto', email: 'in@nova.example' },
      null,
      processing,
    ],
  ])('builds the %s model', (_type, record, importConfiguration, exportConfiguration, processingConfiguration) => {
    const form = tenantToForm(record);
    expect(form).toMatchObject({
      aggregate_id: 't-1',
      name: 'Nova d.o.o.',
      language: 'en',
      integration_type: record.integration_type,
      setup_completed: true,
      reject_incomplete_documents: true,
      auto_confirm_eslog_invoices: false,
      updated_at: '2025-03-01T10:00:00.000Z',
    });
    expect(form.integration_configuration).toEqual({
      import_configuration: importConfiguration,
      export_configuration: exportConfiguration,
      processing_configuration: processingConfiguration,
    });
    // A tenant without notification settings gets every switch off and no addresses.
    expect(form.notification_configuration).toEqual({ notification_emails: [], notify_new_document: false, auto_response_new_document: false, send_daily_summary: false });
  });

  it('edits a copy, never the record', () => {
    const record = tenant({ notification_configuration: { notification_emails: ['a@b.si'], notify_new_document: true } });
    const form = tenantToForm(record);
    (form.integration_configuration.processing_configuration as { processing_flow: string }).processing_flow = 'REVIEW_REQUIRED';
    form.notification_configuration.notification_emails.push('c@d.si');
    expect(record.integration_configuration.processing_configuration).toEqual(processing);
    expect(record.notification_configuration).toEqual({ notification_emails: ['a@b.si'], notify_new_document: true });
  });

  it('refuses an integration type it does not know', () => {
    expect(() => tenantToForm(tenant({ integration_type: 'PANTHEON' as never }))).toThrow('Unsupported integration type: PANTHEON');
  });
});

describe('the operator add form', () => {
  it('starts a fresh Infor tenant every time', () => {
    const first = newTenantModel();
    first.name = 'typed';
    const second = newTenantModel();
    expect(second.name).toBe('');
    expect(second).toMatchObject({ language: 'sl', integration_type: 'INFOR', reject_incomplete_documents: false, auto_confirm_eslog_invoices: true });
    expect(second.integration_configuration.import_configuration).toEqual({
      name: 'AzureConfigurationCreateDto',
      azure_client_id: '',
      azure_tenant_id: '',
      azure_client_secret: '',
      email: '',
    });
    expect(second.integration_configuration.export_configuration).toBeNull();
  });
});

describe('integration type changes', () => {
  it.each([
    ['INFOR', ['INFOR']],
    ['MINIMAX', ['MINIMAX']],
    ['ESLOG', ['MINIMAX', 'ESLOG']],
  ] as const)('offers %s tenants %j', (type, offered) => {
    expect(integrationChoices(type)).toEqual(offered);
  });

  it('starts the Minimax configuration afresh when an e-SLOG tenant moves to Minimax', () => {
    const moved = switchedToMinimax(tenantToForm(tenant({})));
    expect(moved.integration_type).toBe('MINIMAX');
    expect(integrationChoices(moved.integration_type)).toEqual(['MINIMAX']);
    expect(moved.integration_configuration).toEqual({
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
    });
  });
});

describe('average cost per page', () => {
  it.each([
    [0.025, 2, 0.0125],
    [0, 0, 0],
    [1.5, 0, 0],
  ])('%d over %d pages is %d', (cost, pages, average) => {
    expect(averageCostPerPage(cost, pages)).toBe(average);
  });
});
