/** One change to a list of service records, as the service answered it. */
export type ListPatch<T extends { aggregate_id: string }> =
  | { append: T }
  | { replace: T }
  | { remove: string };

export function patchList<T extends { aggregate_id: string }>(list: T[], patch: ListPatch<T>): T[] {
  if ('append' in patch) return [...list, patch.append];
  if ('replace' in patch) return list.map((record) => (record.aggregate_id === patch.replace.aggregate_id ? patch.replace : record));
  return list.filter((record) => record.aggregate_id !== patch.remove);
}
