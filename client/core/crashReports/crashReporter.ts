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

/** Resolves once the page has loaded and the browser has a moment to spare. */
function afterFirstPage(): Promise<void> {
  return new Promise((done) => {
    const whenIdle = () => (typeof requestIdleCallback === 'function' ? requestIdleCallback(() => done(), { timeout: 2000 }) : setTimeout(done, 0));
    if (document.readyState === 'complete') whenIdle();
    else window.addEventListener('load', whenIdle, { once: true });
  });
}

/** Loads the crash reporter's code after the first page; `start` configures it before anything waiting reaches it. */
export async function loadCrashReporter(start: Use): Promise<void> {
  await afterFirstPage();
  const loaded = await import('@sentry/vue');
  start(loaded);
  reporter = loaded;
  for (const use of waiting.splice(0)) use(loaded);
}
