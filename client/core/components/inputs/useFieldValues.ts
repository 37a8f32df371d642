import type { Ref } from 'vue';
import { useField } from 'vee-validate';
import type { FieldValue } from './fieldValue';

/**
 * The value-list inputs: bound to the form under their name and checked on every change of
 * the list, whoever changed it.
 */
export function useFieldValues(name: () => string, rules: Ref<string>, initial: FieldValue[]) {
  const field = useField<FieldValue[]>(name, rules, { syncVModel: true, initialValue: initial });
  return {
    values: field.value,
    errorMessage: field.errorMessage,
    store: (values: FieldValue[]) => field.handleChange(values),
  };
}

/** How a value reads in the field: its display text, else the raw value. */
export function fieldText(entry: FieldValue | undefined): string {
  if (!entry) return '';
  return entry.displayValue || (entry.value === null || entry.value === undefined ? '' : String(entry.value));
}
