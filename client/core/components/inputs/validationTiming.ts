/** When a free-text input checks its rules; the value itself always follows the keys. */
export type ValidationMode = 'passive' | 'lazy' | 'aggressive' | 'eager';

export function validatesWhileTyping(mode: ValidationMode, showsError: boolean): boolean {
  return mode === 'aggressive' || (mode === 'eager' && showsError);
}

/** "Committed" is leaving a field whose value changed. */
export function validatesOnCommit(mode: ValidationMode): boolean {
  return mode !== 'passive';
}
