import { describe, expect, it } from 'vitest';
import { assignableRoles, coversAllUnits, pickerForRole } from '../../core/permissions/roleChoices';
import type { Role } from '../../core/permissions/roles';
import type { ManagedUser } from './user';
import { copiedPermissions, initialUserForm, userBody } from './userForm';

const north = { value: 'n', title: 'Sever' };
const south = { value: 's', title: 'Jug' };
const units = [north, south];
const all = { value: '*', title: 'All' };

const user = (role: Role, ids: string[]): ManagedUser => ({
  aggregate_id: 'u1',
  name: 'clerk',
  email: 'clerk@demo.example',
  role,
  authorized_business_unit_ids: ids,
  active: true,
  tenant_id: 't1',
});

describe('role choices', () => {
  it.each<[Role, Role[]]>([
    ['TENANT_ADMIN', ['BU_READ_ONLY_USER', 'BU_USER', 'BU_ADMIN', 'TENANT_ADMIN']],
    ['ADMIN', ['BU_READ_ONLY_USER', 'BU_USER', 'BU_ADMIN', 'TENANT_ADMIN', 'ADMIN']],
  ])('a %s may give %j', (signedIn, offered) => {
    expect(assignableRoles(signedIn)).toEqual(offered);
  });

  it.each<[Role, boolean]>([
    ['BU_READ_ONLY_USER', false],
    ['BU_USER', false],
    ['BU_ADMIN', false],
    ['TENANT_ADMIN', true],
    ['ADMIN', true],
  ])('%s covers every unit: %s', (role, all) => {
    expect(coversAllUnits(role)).toBe(all);
  });
});

describe('the user form', () => {
  it.each([
    ['a new user starts with "*" but an empty picker', null, { role: 'BU_USER', ids: ['*'], picker: [] }],
    ['a user of every unit shows "All"', user('BU_USER', ['*']), { role: 'BU_USER', ids: ['*'], picker: [all] }],
    ['a user of some units shows the known ones', user('BU_ADMIN', ['s', 'gone']), { role: 'BU_ADMIN', ids: ['s', 'gone'], picker: [south] }],
  ])('%s', (_case, edited, expected) => {
    expect(initialUserForm(edited, units, all)).toMatchObject(expected);
  });

  it.each([
    ['copying from a user of every unit', user('BU_ADMIN', ['*']), { role: 'BU_ADMIN', picker: [all] }],
    ['copying from a user of one unit', user('BU_READ_ONLY_USER', ['n']), { role: 'BU_READ_ONLY_USER', picker: [north] }],
    ['clearing the copy', null, { role: 'BU_USER', ids: ['*'], picker: [] }],
  ])('%s keeps name and e-mail', (_case, from, expected) => {
    const typed = { ...initialUserForm(null, units, all), name: 'new', email: 'new@demo.example', role: 'TENANT_ADMIN' as Role, picker: [all] };
    expect(copiedPermissions(typed, from, units, all)).toMatchObject({ name: 'new', email: 'new@demo.example', ...expected });
  });

  it.each<[string, Role, typeof units, typeof units]>([
    ['a tenant administrator gets every unit', 'TENANT_ADMIN', [north], [all]],
    ['back to a lower role keeps "All"', 'BU_USER', [all], [all]],
    ['a lower role keeps the chosen units', 'BU_ADMIN', [north, south], [north, south]],
  ])('%s', (_case, role, picker, expected) => {
    expect(pickerForRole(role, picker, all)).toEqual(expected);
  });

  it('sends the edited record with the chosen role, units and language', () => {
    const edited = user('BU_USER', ['n']);
    const state = { ...initialUserForm(edited, units, all), role: 'BU_ADMIN' as Role, picker: [north, south] };
    expect(userBody(state, edited, 'en')).toEqual({ ...edited, role: 'BU_ADMIN', authorized_business_unit_ids: ['n', 's'], locale: 'en' });
    const added = { ...initialUserForm(null, units, all), name: 'new', email: 'new@demo.example', picker: [all] };
    expect(userBody(added, null, 'sl')).toEqual({ name: 'new', email: 'new@demo.example', role: 'BU_USER', authorized_business_unit_ids: ['*'], locale: 'sl' });
  });
});
