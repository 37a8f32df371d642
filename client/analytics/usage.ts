/** The answers of the two analytics calls, as the service sends them. */

export interface DailyUsageEntry {
  /** "YYYY-MM-DD"; several entries may share a date. */
  date: string;
  total_pages: number;
  total_documents: number;
}

export interface BusinessUnitUsage {
  business_unit_id: string;
  total_pages: number;
  total_documents: number;
}

export interface DailyUsage {
  usage_data: DailyUsageEntry[];
  business_unit_breakdown: BusinessUnitUsage[];
  total_pages: number;
  total_documents: number;
}

export interface MonthlyUsage {
  /** The month's first day, "YYYY-MM-DD". */
  month: string;
  total_documents: number;
  total_pages: number;
}

export interface UsageTrends {
  trends: MonthlyUsage[];
}

export interface DailyUsageQuery {
  date_from: string;
  date_to: string;
  business_unit_id?: string;
}

export interface TrendsQuery {
  months: number;
  tenant_id?: string;
}
