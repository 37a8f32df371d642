// What the notification settings offer the tenant and business-unit forms that embed them.
export { default as NotificationConfigurationForm } from './NotificationConfigurationForm.vue';
export { settingsFrom } from './notificationSettings';
export type { AutomaticNotificationSource, NotificationConfiguration } from './notificationSettings';
