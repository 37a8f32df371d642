type CrashReporter = typeof import('@sentry/vue');
type Use = (reporter: CrashReporter) => void;

// The crash reporter is a large library: it loads after the first page is on screen, and what
// the client tells it meanwhile waits here. A reporter that never loads (offline, refused) must
// not make this grow without end.
const waitingLimit = 200;
const waiting: Use[] = [];
let reporter: CrashReporter | null = null;

/** Runs `use` on the crash reporter now, or as soon as it has started. */
export function withCrashReporter(use: Use): void {
  if (reporter) {
    use(reporter);
    return;
  }
  if (waiting.length === waitingLimit) waiting.shift();
  waiting.push(use);
}

/**
 * Reports an uncaught failure that happens before the reporter has loaded; once loaded, the
 * reporter's own global handlers catch such failures, so nothing is reported twice.
 */
export function reportIfNotYetLoaded(error: unknown): void {
  if (!reporter) withCrashReporter((sentry) => sentry.captureException(error));
}

// The first page's own transitions still run when its navigation has ended.
const settleMs = 1000;

/** Resolves when the page has settled and the browser next has a moment to spare. */
function whenSettled(): Promise<void> {
  return new Promise((done) =>
    setTimeout(() => (typeof requestIdleCallback === 'function' ? requestIdleCallback(() => done(), { timeout: 2000 }) : done()), settleMs),
  );
}

/**
 * Loads the crash reporter's code once `firstPageShown` has settled and the page is idle;
 * `start` configures it before anything waiting reaches it.
 */
export async function loadCrashReporter(firstPageShown: Promise<unknown>, start: Use): Promise<void> {
  await firstPageShown.catch(() => undefined);
  await whenSettled();
  const loaded = await import('@sentry/vue');
  start(loaded);
  reporter = loaded;
  for (const use of waiting.splice(0)) use(loaded);
}
