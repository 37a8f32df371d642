import { logger } from '../core/logger';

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
      return crypto.randomUUID();
    }));
}
