/**
 * A deep copy of a service record, which is plain JSON data. Unlike `structuredClone` it also
 * copies what a store holds, whose objects are reactive proxies.
 */
export function copyRecord<T>(record: T): T {
  return record === undefined ? record : (JSON.parse(JSON.stringify(record)) as T);
}
