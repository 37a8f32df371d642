import { dayjs } from '../core/i18n/dates';
import { dateFormat, serviceDateFormat } from '../core/validation/rules';
import type { BusinessUnitUsage, DailyUsageEntry, MonthlyUsage } from './usage';

/** A dataset's label is a key under `modules.analytics`, translated when shown. */
export type SeriesLabel = 'documents_processed' | 'pages_processed';

export interface UsageDataset {
  label: SeriesLabel;
  data: number[];
  borderColor: string;
  backgroundColor: string;
  borderWidth?: number;
  tension?: number;
  fill?: boolean;
}

export interface UsageSeries {
  labels: string[];
  datasets: UsageDataset[];
}

export const seriesColours: Record<SeriesLabel, { border: string; bar: string; area: string }> = {
  documents_processed: { border: '#009688', bar: 'rgba(0, 150, 136, 0.6)', area: 'rgba(0, 150, 136, 0.2)' },
  pages_processed: { border: '#0089E8', bar: 'rgba(0, 137, 232, 0.6)', area: 'rgba(0, 137, 232, 0.2)' },
};

function barDataset(label: SeriesLabel, data: number[]): UsageDataset {
  return { label, data, borderColor: seriesColours[label].border, backgroundColor: seriesColours[label].bar, borderWidth: 1 };
}

function lineDataset(label: SeriesLabel, data: number[]): UsageDataset {
  return { label, data, borderColor: seriesColours[label].border, backgroundColor: seriesColours[label].area, tension: 0.1, fill: true };
}

/** Bars per day: entries of one date added up, dates in order (as texts, which is chronological). */
export function dailySeries(entries: readonly DailyUsageEntry[]): UsageSeries | null {
  if (entries.length === 0) return null;
  const byDate = new Map<string, { documents: number; pages: number }>();
  for (const entry of entries) {
    const sum = byDate.get(entry.date) ?? { documents: 0, pages: 0 };
    sum.documents += entry.total_documents;
    sum.pages += entry.total_pages;
    byDate.set(entry.date, sum);
  }
  const dates = [...byDate.keys()].sort();
  return {
    labels: dates.map((date) => dayjs(date, serviceDateFormat, true).format(dateFormat)),
    datasets: [barDataset('documents_processed', dates.map((date) => byDate.get(date)!.documents)), barDataset('pages_processed', dates.map((date) => byDate.get(date)!.pages))],
  };
}

/** Lines per month in the answer's order, labelled with the month's Slovenian name in every language. */
export function monthlySeries(months: readonly MonthlyUsage[]): UsageSeries | null {
  if (months.length === 0) return null;
  return {
    labels: months.map((entry) => dayjs(entry.month).locale('sl').format('MMMM')),
    datasets: [lineDataset('documents_processed', months.map((entry) => entry.total_documents)), lineDataset('pages_processed', months.map((entry) => entry.total_pages))],
  };
}

export interface BusinessUnitBreakdownRow extends BusinessUnitUsage {
  /** The unit's name, or null for a unit that no longer exists. */
  business_unit_name: string | null;
  avg_pages_per_document: number;
  percentage_of_total_pages: number;
}

/** Each unit's share of the pages, with its name looked up and its pages per document. */
export function businessUnitBreakdown(entries: readonly BusinessUnitUsage[], units: readonly { aggregate_id: string; name: string }[]): BusinessUnitBreakdownRow[] {
  const totalPages = entries.reduce((sum, entry) => sum + entry.total_pages, 0);
  const names = new Map(units.map((unit) => [unit.aggregate_id, unit.name]));
  return entries.map((entry) => ({
    ...entry,
    business_unit_name: names.get(entry.business_unit_id) ?? null,
    avg_pages_per_document: entry.total_documents > 0 ? entry.total_pages / entry.total_documents : 0,
    percentage_of_total_pages: totalPages > 0 ? (entry.total_pages / totalPages) * 100 : 0,
  }));
}

/**
 * Each part's percentage of their sum with `decimals` decimals, rounded so that the shown
 * percentages add up to exactly 100 (largest remainders get the spare steps); all 0 when the sum is 0.
 */
export function roundedShares(parts: readonly number[], decimals = 1): number[] {
  const total = parts.reduce((sum, part) => sum + part, 0);
  if (total <= 0) return parts.map(() => 0);
  const steps = 100 * 10 ** decimals;
  const exact = parts.map((part) => (part * steps) / total);
  const shares = exact.map(Math.floor);
  let spare = steps - shares.reduce((sum, share) => sum + share, 0);
  const byRemainder = exact.map((value, index) => ({ index, remainder: value - Math.floor(value) })).sort((a, b) => b.remainder - a.remainder);
  for (const { index } of byRemainder) {
    if (spare <= 0) break;
    shares[index] += 1;
    spare -= 1;
  }
  return shares.map((share) => share / 10 ** decimals);
}
