import type { Page } from '@playwright/test';

/** Collects what the page reports as broken: console errors and uncaught exceptions. */
export function watchForPageErrors(page: Page): string[] {
  const problems: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  return problems;
}

/** Reads the client's log store straight from the indexed database, as the log upload would. */
export function readStoredLogs(page: Page): Promise<{ level: string; message: string; extra: string }[]> {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open('app-logs');
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const read = opening.result.transaction('logs').objectStore('logs').getAll();
          read.onsuccess = () => {
            opening.result.close();
            resolve(read.result);
          };
          read.onerror = () => reject(read.error);
        };
      }),
  );
}
