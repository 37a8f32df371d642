import { createPinia } from 'pinia';
import { crashReportStorePlugin } from '../crashReports/storeState';

export function createStoreContainer() {
  const pinia = createPinia();
  pinia.use(crashReportStorePlugin);
  return pinia;
}
