import type { IntegrationConfiguration, IntegrationType } from './integration';

export interface BusinessUnit {
  aggregate_id: string;
  tenant_id: string;
  name: string;
  ident: string;
  vat_id: string | null;
  integration_type: IntegrationType;
  inbox_email: string | null;
  read_inbox: boolean;
  extract_line_items: boolean;
  integration_configuration: IntegrationConfiguration;
  notification_configuration: Record<string, unknown> | null;
  active: boolean;
  number_invoices_waiting_review?: number;
}
