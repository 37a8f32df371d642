/** The words the delete dialog uses for the kinds of record it is asked about. */
const entityTypeKeys: Record<string, string> = {
  tenant: 'modules.settings.tenant',
  user: 'modules.settings.user',
  business_unit: 'modules.api_key.business_unit',
};

export function entityTypeText(entityType: string, t: (key: string) => string): string {
  const key = entityTypeKeys[entityType];
  return key ? t(key) : entityType;
}

/** Only a whole organisation is worth typing its name for. */
export function asksForName(entityType: string): boolean {
  return entityType === 'tenant';
}
