import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import { useBusinessUnitStore } from '../core/organisation/businessUnitStore';
import * as analyticsService from './analyticsService';
import type { DailyUsage, DailyUsageQuery, TrendsQuery, UsageTrends } from './usage';
import { businessUnitBreakdown, dailySeries, monthlySeries } from './usageSeries';

/** The last daily and monthly answers; failures reach the page, which keeps the earlier answer. */
export const useAnalyticsStore = defineStore('analyticsStore', () => {
  const dailyUsageData = ref<DailyUsage | null>(null);
  const usageTrendsData = ref<UsageTrends | null>(null);
  // One busy flag for both loads: the first to finish clears it.
  const loading = ref(false);
  const businessUnitStore = useBusinessUnitStore();

  const chartData = computed(() => dailySeries(dailyUsageData.value?.usage_data ?? []));
  const trendsChartData = computed(() => monthlySeries(usageTrendsData.value?.trends ?? []));
  const enhancedBusinessUnitBreakdown = computed(() => businessUnitBreakdown(dailyUsageData.value?.business_unit_breakdown ?? [], businessUnitStore.businessUnits));
  const totalPages = computed(() => dailyUsageData.value?.total_pages ?? 0);
  const totalDocuments = computed(() => dailyUsageData.value?.total_documents ?? 0);
  const hasData = computed(() => Boolean(dailyUsageData.value && (dailyUsageData.value.usage_data.length > 0 || dailyUsageData.value.business_unit_breakdown.length > 0)));

  async function whileLoading<T>(load: () => Promise<T>): Promise<T> {
    loading.value = true;
    try {
      return await load();
    } finally {
      loading.value = false;
    }
  }

  async function fetchDailyUsage(query: DailyUsageQuery): Promise<void> {
    dailyUsageData.value = await whileLoading(() => analyticsService.fetchDailyUsage(query));
  }

  async function fetchUsageTrends(query: TrendsQuery): Promise<void> {
    usageTrendsData.value = await whileLoading(() => analyticsService.fetchUsageTrends(query));
  }

  function $reset(): void {
    dailyUsageData.value = null;
    usageTrendsData.value = null;
    loading.value = false;
  }

  return {
    dailyUsageData,
    usageTrendsData,
    loading,
    chartData,
    trendsChartData,
    enhancedBusinessUnitBreakdown,
    totalPages,
    totalDocuments,
    hasData,
    fetchDailyUsage,
    fetchUsageTrends,
    $reset,
  };
});
