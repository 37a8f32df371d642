import type { PiniaPluginContext, StateTree } from 'pinia';
import type * as Sentry from '@sentry/vue';
import { withCrashReporter } from './crashReporter';
import { jsonWithoutSecrets } from '../privacy/secretFields';

const stores = new Map<string, () => StateTree>();

function timeOfDay(date = new Date()): string {
  return date.toTimeString().slice(0, 8);
}

/**
 * Store hook of the crash reporter: each finished store action becomes a breadcrumb, and every
 * report carries one attachment per store with its state, tokens left out.
 */
export function crashReportStorePlugin({ store }: PiniaPluginContext): void {
  stores.set(store.$id, () => store.$state);
  store.$onAction(({ name, after }) => {
    after(() => withCrashReporter((sentry) => sentry.addBreadcrumb({ category: 'action', level: 'info', message: name })));
  });
}

export function attachStoreStates(sentry: typeof Sentry): void {
  sentry.addEventProcessor((event, hint) => {
    const time = timeOfDay();
    hint.attachments = [
      ...(hint.attachments ?? []),
      ...[...stores].map(([id, state]) => ({ filename: `${id}-${time}.json`, data: jsonWithoutSecrets(state()) })),
    ];
    return event;
  });
}
