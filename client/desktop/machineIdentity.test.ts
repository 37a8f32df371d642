import { beforeEach, describe, expect, it } from 'vitest';
import { createMachineIdentity } from './machineIdentity';
import { createBrowserPlatform, machineIdStorageKey } from './browserPlatform';

const version4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('the machine id', () => {
  it('is read from its source once', async () => {
    let reads = 0;
    const machineId = createMachineIdentity(async () => `host-id-${++reads}`);
    expect([await machineId(), await machineId()]).toEqual(['host-id-1', 'host-id-1']);
  });

  it('is a random version-4 id for the whole run when the source fails', async () => {
    const machineId = createMachineIdentity(() => Promise.reject(new Error('no host id')));
    const first = await machineId();
    expect(first).toMatch(version4);
    expect(await machineId()).toBe(first);
    const other = await createMachineIdentity(() => Promise.reject(new Error('no host id')))();
    expect(other).not.toBe(first);
  });
});

describe("the browser's machine id", () => {
  beforeEach(() => localStorage.removeItem(machineIdStorageKey));

  it('is made once, kept in local storage and used again by the next start', async () => {
    const first = await createBrowserPlatform().machineId();
    expect(first).toMatch(version4);
    expect(localStorage.getItem(machineIdStorageKey)).toBe(first);
    expect(await createBrowserPlatform().machineId()).toBe(first);
  });

  it('keeps an id stored earlier', async () => {
    localStorage.setItem(machineIdStorageKey, 'stored-before');
    expect(await createBrowserPlatform().machineId()).toBe('stored-before');
  });
});
