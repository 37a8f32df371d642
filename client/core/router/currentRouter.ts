import type { Router } from 'vue-router';

let current: Router | null = null;

/** Called once by `core/router` when it has made the router. */
export function setCurrentRouter(router: Router): void {
  current = router;
}

/**
 * The client's one router. The session's steps navigate through it without importing
 * `core/router`, whose routes load the very pages that run those steps.
 */
export function currentRouter(): Router {
  if (!current) throw new Error('The router was used before it was made');
  return current;
}
