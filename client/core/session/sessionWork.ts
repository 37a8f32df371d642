/** Background work that runs while a user is signed in; the entry registers it, since core knows no feature. */
export interface SessionWork {
  start(): void;
  stop(): void;
}

const registered: SessionWork[] = [];

/**
 * Work whose code loads when it first starts, so that a visit that never signs in never
 * downloads it. A stop that comes before the code has arrived wins.
 */
export function loadedWhenStarted(load: () => Promise<SessionWork>, onFailure: (error: unknown) => void): SessionWork {
  let loaded: SessionWork | null = null;
  let wanted = false;
  let running = false;
  return {
    start() {
      wanted = true;
      load().then((work) => {
        loaded = work;
        if (wanted && !running) {
          running = true;
          work.start();
        }
      }, onFailure);
    },
    stop() {
      wanted = false;
      if (!running) return;
      running = false;
      loaded?.stop();
    },
  };
}

export function runWhileSignedIn(work: SessionWork): void {
  registered.push(work);
}

/** The session's organisation is loaded: work that needs it may start. */
export function startSessionWork(): void {
  for (const work of registered) work.start();
}

export function stopSessionWork(): void {
  for (const work of registered) work.stop();
}
