import { ref } from 'vue';
import { meetsRole, type Role } from './roles';

const userRole = ref<Role>('BU_USER');
const developerMode = ref(false);

/** What the drawer, the settings tabs and the `permission` marker consult; kept across sign-outs. */
export const permissionLayer = {
  userRole,
  developerMode,
  setUserRole(role: Role): void {
    userRole.value = role;
  },
  setDeveloperMode(enabled: boolean): void {
    developerMode.value = Boolean(enabled);
  },
  allows(required: Role): boolean {
    return meetsRole(userRole.value, required);
  },
};
