/** Refusals by the service's business rules: expected, shown by the caller, never crash reports. */
export const businessErrorCodes: readonly string[] = Object.freeze([
  'INVOICE_NUMBER_EXISTS',
  'BUSINESS_RULE_VIOLATION',
  'INVOICE_ALREADY_IN_REVIEW',
  'INVOICE_ALREADY_IN_EXPORT',
]);

/** The fields of an error answer the client relies on. */
export interface ServiceErrorBody {
  code?: string;
  message?: string;
  details?: unknown;
  error_id?: string;
}
