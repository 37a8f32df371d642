// What the client puts on the page for tests to read (see the client's start-up).
import type { logger } from '../../client/core/logger';

declare global {
  interface Window {
    logger?: typeof logger;
  }
}
