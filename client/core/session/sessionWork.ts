/** Background work that runs while a user is signed in; the entry registers it, since core knows no feature. */
export interface SessionWork {
  start(): void;
  stop(): void;
}

const registered: SessionWork[] = [];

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
