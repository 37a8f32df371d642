export const roles = ['BU_READ_ONLY_USER', 'BU_USER', 'BU_ADMIN', 'TENANT_ADMIN', 'ADMIN'] as const;
export type Role = (typeof roles)[number];

export function isRole(value: unknown): value is Role {
  return typeof value === 'string' && (roles as readonly string[]).includes(value);
}

/** Ranks 1 to 5: a requirement is met by any role of at least the same rank. */
export function roleRank(role: Role): number {
  return roles.indexOf(role) + 1;
}

export function meetsRole(userRole: Role, required: Role): boolean {
  return roleRank(userRole) >= roleRank(required);
}
