/** Who hears about a tenant's documents; a business unit's null means it follows its tenant. */
export interface NotificationConfiguration {
  notification_emails: string[];
  notify_new_document: boolean;
  auto_response_new_document: boolean;
  send_daily_summary: boolean;
}

/** The tenant form's model, as far as the notifications the tenant cannot switch off depend on it. */
export interface AutomaticNotificationSource {
  reject_incomplete_documents?: boolean;
  integration_configuration?: { processing_configuration?: { check_unique_invoices?: boolean } | null } | null;
}

const notificationAddress = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The four settings of `value`, the absent ones off and without addresses. */
export function settingsFrom(value: Partial<NotificationConfiguration> | null | undefined): NotificationConfiguration {
  return {
    notification_emails: [...(value?.notification_emails ?? [])],
    notify_new_document: value?.notify_new_document ?? false,
    auto_response_new_document: value?.auto_response_new_document ?? false,
    send_daily_summary: value?.send_daily_summary ?? false,
  };
}

/** The typed entries, trimmed, without blanks; `refused` tells whether any entry was not an address. */
export function cleanAddresses(entries: readonly string[]): { kept: string[]; refused: boolean } {
  const filled = entries.map((entry) => entry.trim()).filter((entry) => entry !== '');
  const kept = filled.filter((entry) => notificationAddress.test(entry));
  return { kept, refused: kept.length < filled.length };
}

export type AutomaticNotification = 'duplicate_invoice' | 'document_rejection';

/** The notifications that follow from the tenant's processing settings and cannot be switched off. */
export function automaticNotifications(source: AutomaticNotificationSource | null | undefined): AutomaticNotification[] {
  const found: AutomaticNotification[] = [];
  if (source?.integration_configuration?.processing_configuration?.check_unique_invoices) found.push('duplicate_invoice');
  if (source?.reject_incomplete_documents) found.push('document_rejection');
  return found;
}
