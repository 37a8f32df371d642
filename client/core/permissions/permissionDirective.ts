import type { Directive } from 'vue';
import { isRole, type Role } from './roles';
import { permissionLayer } from './permissionLayer';

export interface PermissionRequirement {
  role: Role;
  action?: 'hide' | 'disable' | 'enable';
}

/**
 * `v-permission="{ role, action }"` on a button, list entry or section. Checked once, when the
 * element first appears: the user's role does not change while a page is shown.
 */
export const permissionDirective: Directive<HTMLElement, PermissionRequirement | unknown> = {
  mounted(element, binding) {
    const requirement = binding.value as Partial<PermissionRequirement> | null;
    if (!requirement || typeof requirement !== 'object' || !isRole(requirement.role)) return;
    if (permissionLayer.hasPermission(requirement.role)) return;
    const action = requirement.action ?? 'hide';
    if (action === 'hide') {
      element.style.display = 'none';
    } else if (action === 'disable') {
      element.setAttribute('disabled', 'disabled');
      element.classList.add('disabled', 'v-btn--disabled', 'v-list-item--disabled');
    }
  },
};
