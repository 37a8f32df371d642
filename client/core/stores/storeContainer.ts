import { createPinia, type PiniaPluginContext } from 'pinia';
import { crashReportStorePlugin } from '../crashReports/storeState';

const resettable = new Set<() => void>();

/** Remembers every store created with a reset, so sign-out can reset them all. */
function trackResettableStores({ store }: PiniaPluginContext): void {
  if (typeof store.$reset === 'function') resettable.add(() => store.$reset());
}

export function createStoreContainer() {
  const pinia = createPinia();
  pinia.use(crashReportStorePlugin);
  pinia.use(trackResettableStores);
  return pinia;
}

export function resetAllStores(): void {
  for (const reset of resettable) reset();
}
