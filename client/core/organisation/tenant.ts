import type { IntegrationConfiguration, IntegrationType } from './integration';

export interface TenantProfile {
  company_name: string | null;
  address: string | null;
  city: string | null;
  postal_code: string | null;
  country: string | null;
  vat_id: string | null;
  phone_number: string | null;
  billing_email: string | null;
}

export interface Tenant {
  aggregate_id: string;
  name: string;
  language: string;
  integration_type: IntegrationType;
  integration_configuration: IntegrationConfiguration;
  setup_completed: boolean;
  reject_incomplete_documents: boolean;
  auto_confirm_eslog_invoices: boolean;
  notification_configuration: Record<string, unknown> | null;
  developer_mode: boolean;
  profile: TenantProfile | null;
  vat_id: string | null;
  active: boolean;
  created_at?: string;
  updated_at?: string;
  owner_email?: string;
}
