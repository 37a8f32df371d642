import { describe, expect, it } from 'vitest';
import type { BusinessUnit } from '../core/organisation/businessUnit';
import type { ExportConfiguration, AnyProcessingConfiguration } from '../core/organisation/integration';
import type { Role } from '../core/permissions/roles';
import type { ReceivedInvoice } from '../invoices';
import { exportFolderOf, historyActions } from './historyActions';

const unit = (exportConfiguration: ExportConfiguration | null, processing: AnyProcessingConfiguration | null = null) =>
  ({ integration_configuration: { import_configuration: null, export_configuration: exportConfiguration, processing_configuration: processing } }) as BusinessUnit;
const folder = unit({ name: 'FolderExportConfigurationDto', folder_path: 'C:\\Izvoz', export_eslog_envelope: true });
const email = unit({ name: 'EmailExportConfigurationDto', email: 'izvoz@demo.example', export_eslog_envelope: false });
const api = unit({ name: 'ApiExportConfigurationDto', export_eslog_envelope: false });
const minimax = (send: boolean) =>
  unit(null, {
    name: 'MinimaxProcessingConfigurationDto',
    send_eslog_after_processing: send,
    attach_email_to_invoice: false,
    ignore_small_attachments: false,
    minimax_inbox_email_address: null,
    processing_flow: 'REVIEW_REQUIRED',
    batch_splitting: false,
  });

const invoice = (status: string, extraction_failed = false) => ({ aggregate_id: 'i', business_unit_id: 'u', status, extraction_failed }) as ReceivedInvoice;
const summary = (actions: ReturnType<typeof historyActions>) =>
  Object.fromEntries(Object.entries(actions).map(([name, state]) => [name, state.shown ? (state.enabled ? 'on' : 'off') : 'hidden']));

describe('the actions of a History row', () => {
  it.each<[string, ReceivedInvoice, Role, BusinessUnit | null, boolean, Record<string, string>]>([
    ['a rejected invoice can be moved, not exported', invoice('REJECTED'), 'BU_USER', folder, false, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'off' }],
    ['an export error can be moved and exported', invoice('EXPORT_ERROR'), 'BU_USER', folder, false, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'on' }],
    ['a read-only user has them disabled', invoice('CONFIRMED'), 'BU_READ_ONLY_USER', folder, false, { retryExtraction: 'hidden', moveToWaitingReview: 'off', export: 'off' }],
    ['an API export offers no export', invoice('CONFIRMED'), 'TENANT_ADMIN', api, false, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'hidden' }],
    ['e-mail export is offered', invoice('EXPORTED'), 'BU_USER', email, false, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'on' }],
    ['Minimax with e-SLOG afterwards', invoice('CONFIRMED'), 'BU_USER', minimax(true), false, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'on' }],
    ['Minimax without e-SLOG', invoice('CONFIRMED'), 'BU_USER', minimax(false), false, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'hidden' }],
    ['no export unit', invoice('CONFIRMED'), 'BU_USER', null, false, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'hidden' }],
    ['an operator retries a failed extraction', invoice('EXTRACTION_FAILED', true), 'ADMIN', folder, false, { retryExtraction: 'on', moveToWaitingReview: 'off', export: 'off' }],
    ['a retry needs the failure mark', invoice('WAITING_REVIEW', false), 'ADMIN', folder, false, { retryExtraction: 'off', moveToWaitingReview: 'off', export: 'off' }],
    ['a tenant administrator sees no retry', invoice('IN_REVIEW', true), 'TENANT_ADMIN', folder, false, { retryExtraction: 'hidden', moveToWaitingReview: 'off', export: 'off' }],
    ['a request in progress disables retry and export', invoice('IN_REVIEW', true), 'ADMIN', folder, true, { retryExtraction: 'off', moveToWaitingReview: 'off', export: 'off' }],
    ['a request in progress leaves moving possible', invoice('EXPORT_ERROR'), 'BU_ADMIN', folder, true, { retryExtraction: 'hidden', moveToWaitingReview: 'on', export: 'off' }],
  ])('%s', (_case, given, role, exportUnit, inProgress, expected) => {
    const actions = historyActions(given, { role, exportUnit, inProgress });
    expect(summary(actions)).toEqual(expected);
  });

  it('exports into a folder only when the unit names one', () => {
    expect(exportFolderOf(folder)).toBe('C:\\Izvoz');
    expect(exportFolderOf(unit({ name: 'FolderExportConfigurationDto', folder_path: '', export_eslog_envelope: false }))).toBeNull();
    expect(exportFolderOf(email)).toBeNull();
  });
});
