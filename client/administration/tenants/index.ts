// What tenant administration offers the first setup, which configures the same tenant.
export { notificationSettingsOf, type TenantFormModel } from './tenantForm';
export { validateMinimaxCredentials } from './tenantService';
