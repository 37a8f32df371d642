import { describe, expect, it } from 'vitest';
import { loadOnce } from './loadOnce';

describe('loading once', () => {
  it('runs the work once for callers that come before and after it has finished', async () => {
    let runs = 0;
    const load = loadOnce(async () => ++runs);
    const [first, second] = await Promise.all([load(), load()]);
    expect([first, second, await load(), runs]).toEqual([1, 1, 1, 1]);
  });

  it('tries again after a failure and keeps the first success', async () => {
    const answers = [() => Promise.reject(new Error('offline')), () => Promise.resolve('loaded'), () => Promise.resolve('again')];
    let runs = 0;
    const load = loadOnce(() => answers[runs++]!());
    await expect(load()).rejects.toThrow('offline');
    expect(await load()).toBe('loaded');
    expect(await load()).toBe('loaded');
    expect(runs).toBe(2);
  });
});
