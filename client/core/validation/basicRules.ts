// The rules the sign-in page checks. They need neither the form library nor the date and number
// formats, so that page can check its fields before those have loaded.

export function isEmpty(value: unknown): boolean {
  return value === null || value === undefined || value === '' || (Array.isArray(value) && value.length === 0);
}

export function isFilled(value: unknown): boolean {
  return (
    !(value === null || value === undefined || value === false) &&
    !(Array.isArray(value) && value.length === 0) &&
    !(typeof value === 'string' && value.trim() === '')
  );
}

const emailPattern = /^(?!\.)(?!.*\.\.)([A-Z0-9_'+\-.]*)[A-Z0-9_+-]@([A-Z0-9][A-Z0-9-]*\.)+[A-Z]{2,}$/i;

/** Empty, or every address (one, or a list) well formed. */
export function isEmailOrEmpty(value: unknown): boolean {
  return isEmpty(value) || (Array.isArray(value) ? value : [value]).every((v) => typeof v === 'string' && emailPattern.test(v));
}
