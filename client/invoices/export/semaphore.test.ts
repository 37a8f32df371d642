import { describe, expect, it } from 'vitest';
import { Semaphore } from './semaphore';

describe('the semaphore', () => {
  it('hands out its permits at once, then to waiters in the order they came', async () => {
    const semaphore = new Semaphore(2);
    const order: string[] = [];
    await semaphore.acquire();
    await semaphore.acquire();
    expect(semaphore.availablePermits).toBe(0);
    const waiters = ['first', 'second', 'third'].map((name) => semaphore.acquire().then(() => order.push(name)));
    expect(semaphore.queueLength).toBe(3);

    semaphore.release();
    await waiters[0];
    expect(order).toEqual(['first']);
    semaphore.release();
    semaphore.release();
    await Promise.all(waiters);
    expect(order).toEqual(['first', 'second', 'third']);
    expect(semaphore.queueLength).toBe(0);
    expect(semaphore.availablePermits).toBe(0);
  });

  it('keeps a permit given back while nobody waits', async () => {
    const semaphore = new Semaphore(1);
    await semaphore.acquire();
    semaphore.release();
    semaphore.release();
    expect(semaphore.availablePermits).toBe(2);
  });
});
