import { describe, expect, it } from 'vitest';
import { reactive } from 'vue';
import { ApiError } from '../../core/api/apiError';
import { failedState, organizationRows, unitForOrganization } from './minimaxSync';

describe('Minimax organisations to synchronise', () => {
  it('marks organisations that have a unit and lists those still to create first, each group by name', () => {
    const rows = organizationRows(
      [
        { organization_id: 3, organization_name: 'Čebela d.o.o.' },
        { organization_id: 1, organization_name: 'Zelje d.o.o.' },
        { organization_id: 2, organization_name: 'Ananas d.o.o.' },
        { organization_id: 4, organization_name: 'Breza d.o.o.' },
      ],
      [{ ident: '1' }, { ident: '' }, { ident: 'SI-4' }],
      'sl',
    );
    expect(rows.map((row) => [row.organization_name, row.created_state])).toEqual([
      ['Ananas d.o.o.', undefined],
      ['Breza d.o.o.', undefined],
      ['Čebela d.o.o.', undefined],
      ['Zelje d.o.o.', 'CREATED'],
    ]);
  });

  it('makes a Minimax unit from the tenant settings, without import and with only the kind of processing', () => {
    // As the session store holds it.
    const tenant = reactive({
      integration_configuration: {
        import_configuration: { name: 'MinimaxImportExportConfigurationResponseDto' as const, username: 'demo' },
        export_configuration: { name: 'ApiExportConfigurationDto' as const, export_eslog_envelope: true },
        processing_configuration: null,
      },
    });
    expect(unitForOrganization({ organization_id: 4711, organization_name: 'Lipa d.o.o.' }, tenant)).toEqual({
      name: 'Lipa d.o.o.',
      ident: '4711',
      vat_id: null,
      integration_type: 'MINIMAX',
      inbox_email: null,
      read_inbox: true,
      extract_line_items: false,
      integration_configuration: {
        import_configuration: null,
        export_configuration: { name: 'ApiExportConfigurationDto', export_eslog_envelope: true },
        processing_configuration: { name: 'MinimaxProcessingConfigurationDto' },
      },
      notification_configuration: null,
    });
    expect(tenant.integration_configuration.import_configuration).not.toBeNull();
  });

  const refusal = (data: unknown) =>
    new ApiError('refused', { method: 'post', url: 'business-units' }, { status: 400, statusText: '', data, headers: {} });
  it.each([
    [refusal({ code: 'MINIMAX_NO_API_ACCESS', details: 'NO_API_ACCESS' }), 'NO_API_ACCESS'],
    [refusal({ code: 'MINIMAX_ORGANIZATION_NOT_FOUND', details: null }), 'ERROR'],
    [new Error('network'), 'ERROR'],
  ])('a failed creation %# shows as %s', (error, state) => {
    expect(failedState(error)).toBe(state);
  });
});
