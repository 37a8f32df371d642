import { computed, ref } from 'vue';
import { defineStore } from 'pinia';
import { patchList } from '../../core/organisation/listPatch';
import type { ManagedUser, UserBody } from './user';
import * as service from './userService';

export const useUserManagementStore = defineStore('userManagementStore', () => {
  const users = ref<ManagedUser[]>([]);
  const activeUsers = computed(() => users.value.filter((user) => user.active));

  async function fetchUsers(): Promise<ManagedUser[]> {
    users.value = (await service.getUsers()).results;
    return users.value;
  }

  async function createNewUser(body: UserBody): Promise<ManagedUser> {
    const created = await service.createUser(body);
    users.value = patchList(users.value, { append: created });
    return created;
  }

  async function editUser(body: UserBody & { aggregate_id: string }): Promise<ManagedUser> {
    const updated = await service.updateUser(body.aggregate_id, body);
    users.value = patchList(users.value, { replace: updated });
    return updated;
  }

  async function removeUser(id: string): Promise<void> {
    await service.deleteUser(id);
    users.value = patchList(users.value, { remove: id });
  }

  async function toggleUserStatus(user: ManagedUser): Promise<void> {
    await service.changeUserStatus(user.aggregate_id, !user.active);
    users.value = patchList(users.value, { replace: { ...user, active: !user.active } });
  }

  function $reset(): void {
    users.value = [];
  }

  return { users, activeUsers, fetchUsers, createNewUser, editUser, removeUser, toggleUserStatus, $reset };
});
