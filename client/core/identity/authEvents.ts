export type AuthEvent = 'signedIn' | 'signedOut' | 'tokenRefresh';
type Listener = (event: AuthEvent) => void;

const listeners = new Set<Listener>();

/** The identity client's announcements on its "auth" channel. */
export const authChannel = {
  listen(listener: Listener): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  announce(event: AuthEvent): void {
    for (const listener of [...listeners]) listener(event);
  },
};
