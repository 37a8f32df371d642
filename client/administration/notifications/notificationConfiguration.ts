/** What the service e-mails a tenant, or a business unit that does not follow its tenant. */
// A type, not an interface, so that it fits the records' plain-object member.
export type NotificationConfiguration = {
  notification_emails: string[];
  notify_new_document: boolean;
  auto_response_new_document: boolean;
  send_daily_summary: boolean;
};

export function noNotifications(): NotificationConfiguration {
  return { notification_emails: [], notify_new_document: false, auto_response_new_document: false, send_daily_summary: false };
}

/** The four settings of `value`, with the absent ones off and no addresses. */
export function notificationsOf(value: Partial<NotificationConfiguration> | Record<string, unknown> | null | undefined): NotificationConfiguration {
  const given = (value ?? {}) as Partial<NotificationConfiguration>;
  return {
    notification_emails: Array.isArray(given.notification_emails) ? [...given.notification_emails] : [],
    notify_new_document: given.notify_new_document === true,
    auto_response_new_document: given.auto_response_new_document === true,
    send_daily_summary: given.send_daily_summary === true,
  };
}

const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Trimmed addresses that look like e-mail addresses, and whether any entry had to be dropped. */
export function keptEmails(entries: readonly string[]): { kept: string[]; dropped: boolean } {
  const trimmed = entries.map((entry) => entry.trim()).filter((entry) => entry !== '');
  const kept = trimmed.filter((entry) => emailPattern.test(entry));
  return { kept, dropped: kept.length !== trimmed.length };
}

/** The notifications the tenant cannot switch off, by the processing switches that cause them. */
export function automaticNotifications(model: { check_unique_invoices?: boolean; reject_incomplete_documents?: boolean }): ('duplicate_invoice' | 'document_rejection')[] {
  const automatic: ('duplicate_invoice' | 'document_rejection')[] = [];
  if (model.check_unique_invoices) automatic.push('duplicate_invoice');
  if (model.reject_incomplete_documents) automatic.push('document_rejection');
  return automatic;
}
