import { onBeforeUnmount, ref } from 'vue';
import { logger } from '../../core/logger';
import { fullAddress, mailboxLocalPartPattern } from './businessUnitFormModel';
import { validateMailbox } from './businessUnitAdminService';

export const mailboxCheckDelayMs = 1500;

/** What a typed local part leads to before the service is asked. */
export function mailboxDecision(localPart: string, isNewUnit: boolean): 'no-mailbox' | 'invalid' | 'ask' {
  if (localPart === '') return isNewUnit ? 'no-mailbox' : 'invalid';
  return mailboxLocalPartPattern.test(localPart) ? 'ask' : 'invalid';
}

/**
 * The import mailbox field's check: 1500 ms after the last keystroke the service is asked
 * whether the address is free. `onAddress` receives the address to store (null for none).
 */
export function useMailboxCheck(unitId: () => string | null, domain: string, onAddress: (address: string | null) => void) {
  const checking = ref(false);
  const errorKey = ref('');
  let pending: ReturnType<typeof setTimeout> | undefined;

  async function check(localPart: string): Promise<void> {
    try {
      const decision = mailboxDecision(localPart, unitId() === null);
      if (decision === 'no-mailbox') {
        onAddress(null);
      } else if (decision === 'invalid') {
        errorKey.value = 'modules.business_unit.upsert.invalid_email';
      } else {
        const address = fullAddress(localPart, domain);
        const { valid } = await validateMailbox(address, unitId());
        if (valid) {
          errorKey.value = '';
          onAddress(address);
        } else {
          errorKey.value = 'modules.business_unit.upsert.email_exists';
        }
      }
    } catch (error) {
      logger.error({ error }, 'Import mailbox check failed');
      errorKey.value = 'general_messages.server_error';
    } finally {
      checking.value = false;
    }
  }

  function typed(localPart: string): void {
    errorKey.value = '';
    checking.value = true;
    clearTimeout(pending);
    pending = setTimeout(() => void check(localPart), mailboxCheckDelayMs);
  }

  onBeforeUnmount(() => clearTimeout(pending));

  return { checking, errorKey, typed };
}
