import { permissionLayer } from '../permissions/permissionLayer';

/** A business-unit administrator may not open the general tab, so their settings start at business units. */
export function settingsLink(): string {
  return permissionLayer.userRole.value === 'BU_ADMIN' ? '/settings/business-units' : '/settings';
}
