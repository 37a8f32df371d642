import { serviceApi } from '../../core/api/serviceApi';

/** One invoice of the billing ERP to the tenant. */
export interface BillingInvoice {
  created_at: string;
  pantheon_id: string;
  pantheon_document_q_id: string | null;
  /** Euros. */
  total: number;
  report_s3_url: string | null;
}

/** US dollars and pages. */
export interface ProcessingCosts {
  total_processing_cost_all_time: number;
  total_number_of_processed_pages_all_time: number;
  total_processing_cost_last_30_days: number;
  total_number_of_processed_pages_last_30_days: number;
}

export interface UsageTrend {
  month: string;
  total_documents: number;
  total_pages: number;
}

export const getBillingInvoices = (tenantId: string) =>
  serviceApi.get<{ results: BillingInvoice[] }>('billing/invoices', { params: { tenant_id: tenantId } });

export const getProcessingCosts = (tenantId: string) => serviceApi.get<ProcessingCosts>('billing/processing-costs', { params: { tenant_id: tenantId } });

export const getUsageTrends = (tenantId: string, months = 3) =>
  serviceApi.get<{ trends: UsageTrend[] }>('analytics/trends', { params: { months, tenant_id: tenantId } });

export const validateMinimaxCredentials = (username: string, password: string) =>
  serviceApi.post<{ valid: boolean }>('tenant/validate-minimax-credentials', { username, password });
