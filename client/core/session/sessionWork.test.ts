import { describe, expect, it } from 'vitest';
import { loadedWhenStarted, type SessionWork } from './sessionWork';

/** Work that records its starts and stops, behind a load the test lets finish when it wants. */
function deferredWork() {
  const calls: string[] = [];
  const work: SessionWork = { start: () => calls.push('start'), stop: () => calls.push('stop') };
  let arrive!: () => void;
  const arrived = new Promise<void>((done) => (arrive = done));
  const lazy = loadedWhenStarted(
    () => arrived.then(() => work),
    (error) => calls.push(`failed: ${String(error)}`),
  );
  return { calls, lazy, arrive };
}

describe('work loaded when the session starts', () => {
  it.each([
    { steps: 'start', expected: ['start'] },
    { steps: 'start stop', expected: [] },
    { steps: 'start stop start', expected: ['start'] },
    { steps: 'start start', expected: ['start'] },
  ])('$steps before the code arrives runs it as $expected', async ({ steps, expected }) => {
    const { calls, lazy, arrive } = deferredWork();
    for (const step of steps.split(' ')) (step === 'start' ? lazy.start : lazy.stop)();
    arrive();
    await new Promise((done) => setTimeout(done));
    expect(calls).toEqual(expected);
  });

  it('stops what it started, once, and starts it again at the next session', async () => {
    const { calls, lazy, arrive } = deferredWork();
    arrive();
    lazy.start();
    await new Promise((done) => setTimeout(done));
    lazy.stop();
    lazy.stop();
    lazy.start();
    await new Promise((done) => setTimeout(done));
    expect(calls).toEqual(['start', 'stop', 'start']);
  });

  it('reports code that cannot be loaded', async () => {
    const failures: string[] = [];
    const lazy = loadedWhenStarted(
      () => Promise.reject(new Error('offline')),
      (error) => failures.push(String(error)),
    );
    lazy.start();
    await new Promise((done) => setTimeout(done));
    expect(failures).toEqual(['Error: offline']);
  });
});
