import { describe, expect, it } from 'vitest';
import { businessUnitBreakdown, dailySeries, monthlySeries, roundedShares } from './usageSeries';

const day = (date: string, total_documents: number, total_pages: number) => ({ date, total_documents, total_pages });

describe('daily series', () => {
  it.each([
    ['no entries', [], null],
    ['one day', [day('2025-03-15', 2, 5)], { labels: ['15.03.2025'], documents: [2], pages: [5] }],
    ['entries of one date added up', [day('2025-03-15', 2, 5), day('2025-03-15', 1, 4)], { labels: ['15.03.2025'], documents: [3], pages: [9] }],
    [
      'dates sorted across months and years',
      [day('2025-03-01', 1, 1), day('2024-12-31', 2, 2), day('2025-02-28', 3, 3), day('2025-03-01', 1, 6)],
      { labels: ['31.12.2024', '28.02.2025', '01.03.2025'], documents: [2, 3, 2], pages: [2, 3, 7] },
    ],
  ])('%s', (_name, entries, expected) => {
    const series = dailySeries(entries);
    if (expected === null) return expect(series).toBeNull();
    expect(series?.labels).toEqual(expected.labels);
    expect(series?.datasets.map((dataset) => [dataset.label, dataset.data])).toEqual([
      ['documents_processed', expected.documents],
      ['pages_processed', expected.pages],
    ]);
  });

  it('draws bars in the two colours with a thin border', () => {
    const [documents, pages] = dailySeries([day('2025-03-15', 1, 1)])!.datasets;
    expect(documents).toMatchObject({ borderColor: '#009688', backgroundColor: 'rgba(0, 150, 136, 0.6)', borderWidth: 1 });
    expect(pages).toMatchObject({ borderColor: '#0089E8', backgroundColor: 'rgba(0, 137, 232, 0.6)', borderWidth: 1 });
  });
});

describe('monthly series', () => {
  const month = (value: string, total_documents: number, total_pages: number) => ({ month: value, total_documents, total_pages });

  it.each([
    ['no months', [], null],
    ['months in the answer order, named in Slovenian', [month('2024-12-01', 0, 0), month('2025-01-01', 4, 9), month('2025-02-01', 1, 1)], { labels: ['december', 'januar', 'februar'], documents: [0, 4, 1], pages: [0, 9, 1] }],
    ['an answer newest first stays so', [month('2025-08-01', 2, 3), month('2025-07-01', 1, 1)], { labels: ['avgust', 'julij'], documents: [2, 1], pages: [3, 1] }],
  ])('%s', (_name, months, expected) => {
    const series = monthlySeries(months);
    if (expected === null) return expect(series).toBeNull();
    expect(series?.labels).toEqual(expected.labels);
    expect(series?.datasets.map((dataset) => dataset.data)).toEqual([expected.documents, expected.pages]);
  });

  it('fills the lines below with the light colours and a slight curve', () => {
    const [documents, pages] = monthlySeries([month('2025-01-01', 1, 1)])!.datasets;
    expect(documents).toMatchObject({ label: 'documents_processed', backgroundColor: 'rgba(0, 150, 136, 0.2)', tension: 0.1, fill: true });
    expect(pages).toMatchObject({ label: 'pages_processed', backgroundColor: 'rgba(0, 137, 232, 0.2)', tension: 0.1, fill: true });
  });
});

describe('business-unit breakdown', () => {
  const units = [
    { aggregate_id: 'u1', name: 'Ljubljana' },
    { aggregate_id: 'u2', name: 'Maribor' },
  ];
  const usage = (business_unit_id: string, total_documents: number, total_pages: number) => ({ business_unit_id, total_documents, total_pages });

  it.each([
    ['no entries', [], []],
    [
      'names, averages and shares of the pages',
      [usage('u1', 4, 10), usage('u2', 5, 30)],
      [
        { name: 'Ljubljana', average: 2.5, percentage: 25 },
        { name: 'Maribor', average: 6, percentage: 75 },
      ],
    ],
    ['a deleted unit has no name', [usage('gone', 2, 2), usage('u1', 1, 2)], [{ name: null, average: 1, percentage: 50 }, { name: 'Ljubljana', average: 2, percentage: 50 }]],
    ['pages without documents average 0', [usage('u1', 0, 3)], [{ name: 'Ljubljana', average: 0, percentage: 100 }]],
    ['no pages at all: every share is 0', [usage('u1', 2, 0), usage('u2', 0, 0)], [{ name: 'Ljubljana', average: 0, percentage: 0 }, { name: 'Maribor', average: 0, percentage: 0 }]],
  ])('%s', (_name, entries, expected) => {
    expect(
      businessUnitBreakdown(entries, units).map((row) => ({ name: row.business_unit_name, average: row.avg_pages_per_document, percentage: row.percentage_of_total_pages })),
    ).toEqual(expected);
  });
});

describe('shown percentages', () => {
  it.each([
    [[1, 1, 1], [33.4, 33.3, 33.3]],
    [[2, 1], [66.7, 33.3]],
    [[1, 1, 1, 1, 1, 1, 1], [14.3, 14.3, 14.3, 14.3, 14.3, 14.3, 14.2]],
    [[1, 998, 1], [0.1, 99.8, 0.1]],
    [[5], [100]],
    [[0, 0], [0, 0]],
    [[], []],
  ])('%j shown as %j', (parts, expected) => {
    const shares = roundedShares(parts);
    expect(shares).toEqual(expected);
    if (parts.some((part) => part > 0)) expect(Math.round(shares.reduce((sum, share) => sum + share, 0) * 10)).toBe(1000);
  });
});
