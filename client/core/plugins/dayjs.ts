import type { App } from 'vue';
import { dayjs } from '../i18n/dates';

declare module 'vue' {
  interface ComponentCustomProperties {
    $dayjs: typeof dayjs;
  }
}

export function installDayjs(app: App): void {
  app.config.globalProperties.$dayjs = dayjs;
}
