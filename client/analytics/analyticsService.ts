import { serviceApi } from '../core/api/serviceApi';
import type { DailyUsage, DailyUsageQuery, TrendsQuery, UsageTrends } from './usage';

export const fetchDailyUsage = (query: DailyUsageQuery) => serviceApi.get<DailyUsage>('analytics/daily-usage', { params: query });
export const fetchUsageTrends = (query: TrendsQuery) => serviceApi.get<UsageTrends>('analytics/trends', { params: query });
