import { beforeAll, describe, expect, it } from 'vitest';
import { ApiError } from '../core/api/apiError';
import { serviceApi } from '../core/api/serviceApi';
import { useBusinessUnitStore } from '../core/organisation/businessUnitStore';
import { signInAs } from '../test/demoSession';
import { textPdf } from '../test/pdfFixture';
import { useAnalyticsStore } from './analyticsStore';
import { periodRange } from './periods';

// The second demo tenant receives no documents of its own, so its figures are exactly these.
const documentPages = [1, 3];
const thisMonth = periodRange('current_month');
let unitId = '';

function base64(bytes: Uint8Array): string {
  return Buffer.from(bytes).toString('base64');
}

beforeAll(async () => {
  await signInAs('second.admin');
  unitId = (await useBusinessUnitStore().fetchBusinessUnits(null))[0]!.aggregate_id;
  for (const pages of documentPages) {
    const pdf = textPdf(...Array.from({ length: pages }, (_, page) => [`Page ${page + 1}`]));
    await serviceApi.post('v1/process-invoice', { base64file: base64(pdf), file_name: `usage-${pages}.pdf`, business_unit_id: unitId });
  }
});

describe('analyticsStore against the local service', () => {
  it('loads the period and the months, names the units and empties on reset', async () => {
    await signInAs('second.admin');
    const units = useBusinessUnitStore();
    await units.fetchBusinessUnits(null);
    const store = useAnalyticsStore();
    expect(store.hasData).toBe(false);

    await Promise.all([store.fetchDailyUsage({ date_from: thisMonth.from, date_to: thisMonth.to }), store.fetchUsageTrends({ months: 12 })]);
    expect(store.loading).toBe(false);
    expect([store.totalDocuments, store.totalPages]).toEqual([2, 4]);
    expect(store.hasData).toBe(true);
    expect(store.chartData?.datasets.map((dataset) => dataset.data)).toEqual([[2], [4]]);
    expect(store.enhancedBusinessUnitBreakdown).toEqual([
      { business_unit_id: unitId, business_unit_name: units.businessUnits[0]!.name, total_documents: 2, total_pages: 4, avg_pages_per_document: 2, percentage_of_total_pages: 100 },
    ]);
    expect(store.trendsChartData?.labels).toHaveLength(12);
    expect(store.trendsChartData?.datasets.map((dataset) => dataset.data.at(-1))).toEqual([2, 4]);

    store.$reset();
    expect([store.dailyUsageData, store.usageTrendsData, store.chartData, store.trendsChartData, store.totalPages, store.hasData]).toEqual([null, null, null, null, 0, false]);
  });

  it('passes a refusal on, keeps the earlier answer and is no longer busy', async () => {
    await signInAs('second.admin');
    const store = useAnalyticsStore();
    await store.fetchDailyUsage({ date_from: thisMonth.from, date_to: thisMonth.to });
    const earlier = store.dailyUsageData;

    const refusals = await Promise.all([
      store.fetchDailyUsage({ date_from: '2025-03-02', date_to: '2025-03-01' }).catch((error: unknown) => error),
      store.fetchDailyUsage({ date_from: '2024-01-01', date_to: '2025-03-01' }).catch((error: unknown) => error),
      store.fetchUsageTrends({ months: 37 }).catch((error: unknown) => error),
    ]);
    expect(refusals.map((error) => (error instanceof ApiError ? error.status : error))).toEqual([400, 400, 400]);
    expect(store.dailyUsageData).toBe(earlier);
    expect(store.loading).toBe(false);
  });

  it('is refused to a user below tenant administrator', async () => {
    await signInAs('bu.admin');
    const refused = await useAnalyticsStore()
      .fetchUsageTrends({ months: 12 })
      .catch((error: unknown) => error);
    expect(refused instanceof ApiError && refused.status).toBe(403);
  });
});
