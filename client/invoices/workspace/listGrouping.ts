import type { InvoiceSource, ReceivedInvoice } from '../model/receivedInvoice';

const sourceMembers = (source: InvoiceSource | null | undefined) => Object.entries(source ?? {}).sort(([a], [b]) => a.localeCompare(b));

/** Same e-mail or same upload: the sources agree in every member. */
export function sameSource(a: InvoiceSource | null | undefined, b: InvoiceSource | null | undefined): boolean {
  if (!a || !b) return false;
  return JSON.stringify(sourceMembers(a)) === JSON.stringify(sourceMembers(b));
}

/** The page without the active item, split into the documents from its source and the others. */
export function groupBySource(items: readonly ReceivedInvoice[], activeId: string | null): { sameSource: ReceivedInvoice[]; others: ReceivedInvoice[] } {
  const active = activeId ? items.find((item) => item.aggregate_id === activeId) : undefined;
  const rest = items.filter((item) => item.aggregate_id !== activeId);
  if (!active) return { sameSource: [], others: rest };
  return {
    sameSource: rest.filter((item) => sameSource(item.source, active.source)),
    others: rest.filter((item) => !sameSource(item.source, active.source)),
  };
}
