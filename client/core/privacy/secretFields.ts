/**
 * Names of fields whose values are secrets, matched in any case and at any position of the name:
 * passwords, secrets, tokens, sessions, PKCE verifiers, authorization and cookie headers, API
 * keys, and the codes mailed for confirmation, password reset and verification. Other codes
 * (error, country, currency) are not secrets and stay readable.
 */
const secretNamePattern =
  /pass(word|wd)|secret|token|session|verifier|authori[sz]ation|cookie|api[\W_]?key|(confirmation|reset|verification)[\W_]?code|query[\W_]?string|^http\.(query|fragment)$/i;

/** Fields that hold an address, whose query and fragment may carry a code or a token. */
const addressNamePattern = /(url|uri|href|path|location|endpoint|address|referr?er|redirect)$|^(from|to)$/i;

/** Absolute addresses inside any text, up to where their query or fragment begins. */
const addressInText = /\b([a-z][a-z0-9+.-]*:\/\/[^\s?#"'<>]*)[?#][^\s"'<>]*/gi;

export const redacted = '[redacted]';
const maxDepth = 24;

export function isSecretField(name: string): boolean {
  return secretNamePattern.test(name);
}

/** The address without its query and fragment. */
export function withoutQuery(address: string): string {
  return address.replace(/[?#].*$/s, '');
}

/** The text with every absolute address in it cut before its query and fragment. */
export function withoutAddressQueries(text: string): string {
  return text.replace(addressInText, '$1');
}

/**
 * A copy of the value fit for a log or a crash report, at every depth: secret fields masked,
 * addresses without their queries, errors as plain records.
 */
export function maskSecrets<T>(value: T): T {
  return mask(value, '', 0, new WeakSet()) as T;
}

function mask(value: unknown, key: string, depth: number, seen: WeakSet<object>): unknown {
  if (key && isSecretField(key)) return value === undefined || value === null || value === '' ? value : redacted;
  if (typeof value === 'string') return key && addressNamePattern.test(key) ? withoutQuery(value) : withoutAddressQueries(value);
  if (typeof value !== 'object' || value === null) return value;
  if (seen.has(value)) return '[circular]';
  if (depth >= maxDepth) return '[too deep]';
  seen.add(value);
  if (value instanceof Error) {
    return mask({ type: value.name, message: value.message, stack: value.stack }, key, depth, seen);
  }
  if (Array.isArray(value)) return value.map((item) => mask(item, key, depth + 1, seen));
  if (value instanceof Date || ArrayBuffer.isView(value)) return value;
  const masked: Record<string, unknown> = {};
  for (const [name, field] of Object.entries(value)) masked[name] = mask(field, name, depth + 1, seen);
  return masked;
}

/** A JSON copy of the value without its secret fields, at any depth. */
export function jsonWithoutSecrets(value: unknown): string {
  return JSON.stringify(maskSecrets(value), (key, field) => (key && isSecretField(key) ? undefined : field));
}

/** A request body fit for a crash report: JSON bodies lose their secrets, others their content. */
export function redactedBody(body: unknown): unknown {
  if (body === undefined || body === null) return body;
  try {
    return maskSecrets(typeof body === 'string' ? JSON.parse(body) : body);
  } catch {
    return '[unreadable body]';
  }
}
