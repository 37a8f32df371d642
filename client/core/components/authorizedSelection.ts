/** One authorized business unit as the picker holds it: a unit's id and name, or "*" for all. */
export interface AuthorizedEntry {
  value: string;
  title: string;
}

/** Every unit of the tenant, including units created later. */
export const allUnits = '*';

export const isAllChosen = (model: readonly AuthorizedEntry[]) => model.some((entry) => entry.value === allUnits);

const isAuthorized = (model: readonly AuthorizedEntry[], value: string) => model.some((entry) => entry.value === value);

/** What is left when a choice is cleared: the processing unit cannot lose its authorization. */
function processingUnitOnly(items: readonly AuthorizedEntry[], processingBuId: string | null | undefined): AuthorizedEntry[] {
  const unit = items.find((item) => item.value === processingBuId);
  return unit ? [unit] : [];
}

export function toggleAll(on: boolean, allEntry: AuthorizedEntry, items: readonly AuthorizedEntry[], processingBuId?: string | null) {
  return on ? [allEntry] : processingUnitOnly(items, processingBuId);
}

export function toggleEveryUnit(on: boolean, items: readonly AuthorizedEntry[], processingBuId?: string | null) {
  return on ? [...items] : processingUnitOnly(items, processingBuId);
}

export function toggleUnit(model: readonly AuthorizedEntry[], unit: AuthorizedEntry, on: boolean, processingBuId?: string | null) {
  const units = model.filter((entry) => entry.value !== allUnits);
  if (on) return isAuthorized(units, unit.value) ? units : [...units, unit];
  if (unit.value === processingBuId) return units;
  return units.filter((entry) => entry.value !== unit.value);
}

/** The model with the processing unit added when it is not authorized yet; the same model when nothing changes. */
export function withProcessingUnit(model: AuthorizedEntry[], items: readonly AuthorizedEntry[], processingBuId?: string | null) {
  const unit = items.find((item) => item.value === processingBuId);
  if (!unit || isAllChosen(model) || isAuthorized(model, unit.value)) return model;
  return [...model, unit];
}

export function everyUnitChosen(model: readonly AuthorizedEntry[], items: readonly AuthorizedEntry[]): boolean {
  return !isAllChosen(model) && items.length > 0 && items.every((item) => isAuthorized(model, item.value));
}

export function shownUnits(model: readonly AuthorizedEntry[], items: readonly AuthorizedEntry[], showSelected: boolean, filter: string) {
  if (isAllChosen(model)) return [];
  const needle = filter.trim().toLocaleLowerCase();
  return items.filter(
    (item) => (!showSelected || isAuthorized(model, item.value)) && item.title.toLocaleLowerCase().includes(needle),
  );
}

export function emptyTextKey(model: readonly AuthorizedEntry[], showSelected: boolean): string {
  if (isAllChosen(model)) return 'components.authorized_business_units.all_business_units_allowed';
  if (showSelected) return 'components.authorized_business_units.no_business_units_selected';
  return 'general_messages.no_data';
}

/** How many of the tenant's units are authorized, all of them while "*" is chosen. */
export function authorizedCount(model: readonly AuthorizedEntry[], items: readonly AuthorizedEntry[]): number {
  return isAllChosen(model) ? items.length : items.filter((item) => isAuthorized(model, item.value)).length;
}

/** The picker's entries for stored ids: the one "All" entry when they hold "*", else the known units among them. */
export function entriesFromIds(ids: readonly string[], items: readonly AuthorizedEntry[], allEntry: AuthorizedEntry): AuthorizedEntry[] {
  if (ids.includes(allUnits)) return [allEntry];
  return items.filter((item) => ids.includes(item.value));
}

/** The ids to store for the picker's entries: "*" for "All". */
export function idsFromEntries(entries: readonly AuthorizedEntry[]): string[] {
  return isAllChosen(entries) ? [allUnits] : entries.map((entry) => entry.value);
}
