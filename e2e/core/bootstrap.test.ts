import { expect, test } from '@playwright/test';
import { readStoredLogs, watchForPageErrors } from './pageWatch';
import { chooseOption } from '../support/demo';

const bootstrapOrder = ['createApp', 'crashReporting', 'globalErrorHandler', 'globalComponents', 'uiPlugins', 'initService', 'router', 'mounted'];

test.describe('client start-up', () => {
  test('boots in order without console errors and logs that it mounted', async ({ page }) => {
    const problems = watchForPageErrors(page);
    await page.goto('/');
    await expect(page).toHaveURL(/\/login\?redirect=/);
    await expect(page.getByTestId('login-card')).toBeVisible();

    const steps = await page.evaluate(() =>
      performance.getEntriesByType('mark').filter((m) => m.name.startsWith('korvel:')).map((m) => m.name.slice(7)),
    );
    expect(steps).toEqual(bootstrapOrder);
    expect(await page.evaluate(() => typeof window.logger?.getLogs)).toBe('function');

    await expect.poll(async () => (await readStoredLogs(page)).map((e) => e.message)).toEqual(
      expect.arrayContaining(['Global error handling initialized', 'App mounted']),
    );
    expect(problems).toEqual([]);
  });

  test('switches language and keeps it across a reload', async ({ browser }) => {
    const context = await browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    await page.goto('/login');
    await expect(page.getByTestId('sign-in')).toHaveText(/Prijava/);
    expect(await page.evaluate(() => localStorage.getItem('locale'))).toBe('sl');

    await chooseOption(page, page.getByTestId('language-select'), 'English');
    await expect(page.getByTestId('sign-in')).toHaveText(/Login/);
    expect(await page.evaluate(() => localStorage.getItem('locale'))).toBe('en');

    await page.reload();
    await expect(page.getByTestId('sign-in')).toHaveText(/Login/);
    await context.close();
  });

  test('records component errors as ERROR and unhandled rejections as one warning, with no console error', async ({ page }) => {
    const problems = watchForPageErrors(page);
    await page.goto('/login');
    await expect(page.getByTestId('login-card')).toBeVisible();

    await page.evaluate(() => {
      type Mounted = { _vnode: { component: { proxy: { $watch: (...args: unknown[]) => void } } } };
      const root = (document.querySelector('#app') as unknown as Mounted)._vnode.component.proxy;
      root.$watch(
        () => 1,
        () => {
          throw new Error('component exploded');
        },
        { immediate: true },
      );
      void Promise.reject(new Error('nobody listens'));
    });

    await expect
      .poll(async () => (await readStoredLogs(page)).filter((e) => e.message === 'component exploded').map((e) => e.level))
      .toEqual(['ERROR']);
    // The rejection is reported after the component error, in its own turn, so it is awaited too.
    const rejectionsStored = async () => (await readStoredLogs(page)).filter((e) => e.message === 'Unhandled Promise Rejection');
    await expect.poll(async () => (await rejectionsStored()).map((e) => e.level)).toEqual(['WARN']);
    const rejections = await rejectionsStored();
    expect(JSON.parse(rejections[0].extra)).toMatchObject({ reason: 'nobody listens' });
    const componentError = JSON.parse((await readStoredLogs(page)).find((e) => e.message === 'component exploded')!.extra);
    expect(componentError.error).toMatchObject({ component: 'App', route: '/login', errorInfo: expect.any(String) });
    expect(problems).toEqual([]);
  });
});
