/** Field names whose values are secrets: tokens, passwords, keys. */
const secretFieldPattern = /^(id_?token|access_?token|refresh_?token|token|password|authorization|secret|api_?key)$/i;

export function isSecretField(name: string): boolean {
  return secretFieldPattern.test(name);
}

/** A JSON copy of the value without any secret field, at any depth. */
export function jsonWithoutSecrets(value: unknown): string {
  return JSON.stringify(value, (key, field) => (key && isSecretField(key) ? undefined : field));
}

/** A request body fit for a crash report: JSON bodies lose their secret fields, others their content. */
export function redactedBody(body: unknown): unknown {
  if (body === undefined || body === null) return body;
  try {
    const value: unknown = typeof body === 'string' ? JSON.parse(body) : body;
    return JSON.parse(jsonWithoutSecrets(value));
  } catch {
    return '[unreadable body]';
  }
}
