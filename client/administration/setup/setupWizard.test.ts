import { describe, expect, it } from 'vitest';
import type { Tenant } from '../../core/organisation/tenant';
import {
  configurationStepOf,
  emptyMinimaxCredentials,
  erpChoices,
  integrationTypeOf,
  oppisTenantBody,
  standardDocumentType,
  wizardBusinessUnitBody,
  wizardTenantBody,
  type ErpChoice,
} from './setupWizard';

const registered: Tenant = {
  aggregate_id: 't-new',
  name: 'Dobavitelj d.o.o.',
  language: 'sl',
  integration_type: 'ESLOG',
  integration_configuration: {
    import_configuration: null,
    export_configuration: { name: 'ApiExportConfigurationDto', export_eslog_envelope: false },
    processing_configuration: {
      name: 'ProcessingConfigurationDto',
      document_type_name: '',
      batch_splitting: false,
      processing_flow: 'REVIEW_REQUIRED',
      check_unique_invoices: true,
      add_timestamp_prefix_to_exported_invoices: false,
    },
  },
  setup_completed: false,
  reject_incomplete_documents: true,
  auto_confirm_eslog_invoices: false,
  notification_configuration: { notification_emails: ['a@b.si'], notify_new_document: true, auto_response_new_document: false, send_daily_summary: false },
  developer_mode: false,
  profile: null,
  vat_id: 'SI11223359',
  active: true,
};
const credentials = { ...emptyMinimaxCredentials(), username: 'demo.minimax', password: 'secret' };

describe('the ERP decides the setup', () => {
  it('offers the six choices in order', () => {
    expect(erpChoices).toEqual(['pantheon', 'vasco', 'icenter', 'minimax', 'oppis', 'notsure']);
  });

  it.each<[ErpChoice, string, string, string, boolean | undefined]>([
    ['pantheon', 'ESLOG', 'EslogConfigurationSetup', 'DIRECT_EXPORT', undefined],
    ['vasco', 'ESLOG', 'EslogConfigurationSetup', 'DIRECT_EXPORT', undefined],
    ['icenter', 'ESLOG', 'EslogConfigurationSetup', 'DIRECT_EXPORT', undefined],
    ['minimax', 'MINIMAX', 'MinimaxConfigurationSetup', 'REVIEW_REQUIRED', undefined],
    ['oppis', 'ESLOG', 'OPPISConfigurationSetup', 'DIRECT_EXPORT', true],
    ['notsure', 'ESLOG', 'EslogConfigurationSetup', 'DIRECT_EXPORT', undefined],
  ])('%s: %s tenant through %s, first unit %s', (choice, type, step, unitFlow, developerMode) => {
    expect(integrationTypeOf(choice.toUpperCase())).toBe(type);
    expect(configurationStepOf(choice.toUpperCase())).toBe(step);

    const choices = { language: 'en', choice, credentials, flow: 'DIRECT_EXPORT' as const };
    const body = wizardTenantBody(registered, choices);
    expect(body).toMatchObject({
      aggregate_id: 't-new',
      name: 'Dobavitelj d.o.o.',
      language: 'en',
      integration_type: type,
      setup_completed: true,
      reject_incomplete_documents: false,
      auto_confirm_eslog_invoices: true,
      notification_configuration: registered.notification_configuration,
    });
    expect(body.developer_mode).toBe(developerMode);
    expect(body.integration_configuration.export_configuration).toEqual({ name: 'ApiExportConfigurationDto', export_eslog_envelope: false });
    if (type === 'MINIMAX') {
      expect(body.integration_configuration.import_configuration).toEqual(credentials);
      expect(body.integration_configuration.processing_configuration).toEqual({ name: 'MinimaxProcessingConfigurationDto' });
    } else {
      expect(body.integration_configuration.import_configuration).toBeNull();
      expect(body.integration_configuration.processing_configuration).toEqual({
        ...registered.integration_configuration.processing_configuration,
        processing_flow: 'DIRECT_EXPORT',
      });
    }

    // The first unit is always an e-SLOG unit named and numbered after the tenant.
    const unit = wizardBusinessUnitBody(registered, choices);
    expect(unit).toMatchObject({
      ident: 'SI11223359',
      name: 'Dobavitelj d.o.o.',
      vat_id: 'SI11223359',
      integration_type: 'ESLOG',
      notification_configuration: null,
      extract_line_items: false,
    });
    expect(unit.integration_configuration.import_configuration).toBeNull();
    expect(unit.integration_configuration.export_configuration).toEqual({ name: 'ApiExportConfigurationDto', export_eslog_envelope: false });
    expect(unit.integration_configuration.processing_configuration).toMatchObject({ name: 'ProcessingConfigurationDto', processing_flow: unitFlow });
  });

  it('names a unit of a tenant without a VAT id with empty texts', () => {
    const unit = wizardBusinessUnitBody({ ...registered, vat_id: null }, { choice: 'pantheon', flow: 'REVIEW_REQUIRED' });
    expect([unit.ident, unit.vat_id]).toEqual(['', null]);
  });

  it('keeps a tenant without notification settings at all off', () => {
    const body = wizardTenantBody({ ...registered, notification_configuration: null }, { language: 'sl', choice: 'vasco', credentials, flow: 'REVIEW_REQUIRED' });
    expect(body.notification_configuration).toEqual({ notification_emails: [], notify_new_document: false, auto_response_new_document: false, send_daily_summary: false });
  });
});

describe('the OpPIS connection', () => {
  it('types the tenant by the stage standard document type and keeps the rest as it is', () => {
    const body = oppisTenantBody(registered, standardDocumentType('production'));
    expect(body).toMatchObject({
      name: 'Dobavitelj d.o.o.',
      language: 'sl',
      integration_type: 'ESLOG',
      reject_incomplete_documents: true,
      auto_confirm_eslog_invoices: false,
      developer_mode: false,
    });
    expect(body.integration_configuration.processing_configuration).toEqual({
      ...registered.integration_configuration.processing_configuration,
      document_type_name: 'invoice-morva-v1-production',
    });
    expect(body.integration_configuration.import_configuration).toBeNull();
  });
});
