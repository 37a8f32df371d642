import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { permissionDirective } from './permissionDirective';
import { permissionLayer } from './permissionLayer';
import type { Role } from './roles';

function render(requirement: unknown) {
  const wrapper = mount({ template: '<button v-permission="requirement">Confirm</button>', data: () => ({ requirement }) }, {
    global: { directives: { permission: permissionDirective } },
  });
  return wrapper.get('button').element as HTMLButtonElement;
}

describe('the permission marker', () => {
  it.each([
    ['BU_READ_ONLY_USER', { role: 'BU_USER' }, false, false],
    ['BU_READ_ONLY_USER', { role: 'BU_USER', action: 'disable' }, true, true],
    ['BU_READ_ONLY_USER', { role: 'BU_USER', action: 'enable' }, true, false],
    ['BU_USER', { role: 'BU_USER' }, true, false],
    ['TENANT_ADMIN', { role: 'BU_ADMIN', action: 'disable' }, true, false],
    ['BU_READ_ONLY_USER', { action: 'hide' }, true, false],
    ['BU_READ_ONLY_USER', 'BU_USER', true, false],
  ] as [Role, unknown, boolean, boolean][])('for %s, %j leaves the button visible: %s, disabled: %s', (role, requirement, visible, disabled) => {
    permissionLayer.setUserRole(role);
    const button = render(requirement);
    expect(button.style.display !== 'none').toBe(visible);
    expect(button.disabled).toBe(disabled);
  });
});
