import { logger } from '../core/logger';

/** A version-4 UUID from the page's ordinary random source: good enough to tell computers apart. */
export function randomUuid(): string {
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = (Math.random() * 16) | 0;
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}

/**
 * The machine id, read once from `source`. A source that fails is logged and replaced by a
 * random id for this run: requests must not stop because the id could not be read.
 */
export function createMachineIdentity(source: () => Promise<string>): () => Promise<string> {
  let machineId: Promise<string> | undefined;
  return () =>
    (machineId ??= source().catch((error: unknown) => {
      logger.error({ error }, error instanceof Error ? error.message : String(error));
      logger.error({ error }, 'Failed to initialize machine ID service');
      return randomUuid();
    }));
}
