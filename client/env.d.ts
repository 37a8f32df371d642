declare const __KORVEL_SETTINGS__: import('./core/config/settings').BuildSettings;

declare module '*.vue' {
  import type { DefineComponent } from 'vue';
  const component: DefineComponent<object, object, unknown>;
  export default component;
}
/** The application's version, from `client/package.json`, the one place it is written. */
declare const __KORVEL_VERSION__: string;
