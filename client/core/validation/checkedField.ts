import { computed, ref } from 'vue';
import { t } from '../i18n/catalogue';
import { isEmailOrEmpty, isFilled } from './basicRules';

const checks = { required: isFilled, email: isEmailOrEmpty };
export type BasicRule = keyof typeof checks;

/**
 * A text field checked by the basic rules, with the rules' own messages, but without the form
 * library: the sign-in page shows and checks its fields before that library has loaded. The
 * message appears once the field has been left or its form sent, and then follows the typing.
 */
export function useCheckedField(rules: readonly BasicRule[]) {
  const value = ref('');
  const shown = ref(false);
  const failed = computed(() => rules.find((rule) => !checks[rule](value.value)));
  return {
    value,
    errorMessage: computed(() => (shown.value && failed.value ? t(`validation_messages.${failed.value}`) : '')),
    handleBlur(): void {
      shown.value = true;
    },
    /** Shows the message if there is one; answers whether the value passes. */
    check(): boolean {
      shown.value = true;
      return failed.value === undefined;
    },
    reset(): void {
      value.value = '';
      shown.value = false;
    },
  };
}
