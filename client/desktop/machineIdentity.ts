import { logger } from '../core/logger';
import { isDesktop } from './platform';
import { getMachineUid } from './hostOperations';

export const machineIdStorageKey = 'korvel_machine_id';

/** A version-4 UUID from the page's ordinary random source: good enough to tell computers apart. */
export function randomUuid(): string {
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = (Math.random() * 16) | 0;
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}

async function hostMachineId(): Promise<string> {
  let answer: { id?: string } | undefined;
  try {
    answer = await getMachineUid();
  } catch (error) {
    throw new Error(`Failed to get machine ID: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (!answer?.id) throw new Error('Failed to get machine ID: No ID returned');
  return answer.id;
}

function webMachineId(): string {
  try {
    const stored = localStorage.getItem(machineIdStorageKey);
    if (stored) return stored;
    const fresh = randomUuid();
    localStorage.setItem(machineIdStorageKey, fresh);
    return fresh;
  } catch (error) {
    logger.error({ error }, 'Failed to handle web machine ID');
    return randomUuid();
  }
}

class MachineIdentity {
  private machineId = '';
  private initialized = false;

  async initialize(): Promise<void> {
    if (this.initialized) return;
    try {
      this.machineId = isDesktop() ? await hostMachineId() : webMachineId();
    } catch (error) {
      logger.error({ error }, error instanceof Error ? error.message : String(error));
      logger.error({ error }, 'Failed to initialize machine ID service');
      this.machineId = randomUuid();
    }
    this.initialized = true;
  }

  async getMachineId(): Promise<string> {
    await this.initialize();
    if (!this.machineId) throw new Error('Machine ID not available');
    return this.machineId;
  }

  isInitialized(): boolean {
    return this.initialized;
  }

  async reset(): Promise<void> {
    if (!isDesktop()) {
      try {
        localStorage.removeItem(machineIdStorageKey);
      } catch (error) {
        logger.warn({ error }, 'Failed to reset web machine ID');
      }
    }
    this.machineId = '';
    this.initialized = false;
    await this.initialize();
  }
}

export const machineIdentity = new MachineIdentity();
