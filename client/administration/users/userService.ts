import { serviceApi } from '../../core/api/serviceApi';
import type { ListAnswer } from '../../core/organisation/organisationService';
import type { ManagedUser, UserBody } from './user';

// The paths of one user end with a slash; the list's does not.
const one = (id: string, action = '') => `users/${encodeURIComponent(id)}/${action ? `${action}/` : ''}`;

export const getUsers = () => serviceApi.get<ListAnswer<ManagedUser>>('users');
export const getUser = (id: string) => serviceApi.get<ManagedUser>(one(id));
export const createUser = (body: UserBody) => serviceApi.post<ManagedUser>('users', body);
export const updateUser = (id: string, body: UserBody) => serviceApi.patch<ManagedUser>(one(id), body);
export const changeUserStatus = (id: string, active: boolean) => serviceApi.patch<void>(one(id, 'status'), { active });
export const deleteUser = (id: string) => serviceApi.delete<void>(one(id));
