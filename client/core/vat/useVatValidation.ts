import { computed, ref } from 'vue';
import { lookUpSlovenianVatId } from './vatRegisterService';
import { t } from '../i18n/catalogue';
import { logger } from '../logger';
import { isLookedUpInRegister, parseVatNumber } from './vatNumber';

/** What a form may fill in from the register for a valid number. */
export interface VatCompany {
  company_name: string;
  address: string;
  city: string;
  postal_code: string;
  country: 'SI';
}

export function useVatValidation() {
  const validatingVat = ref(false);
  const warningKey = ref('');
  // Kept as a key so that a warning on screen follows a change of language.
  const vatIdWarning = computed(() => (warningKey.value ? t(warningKey.value) : ''));
  const vatInfo = ref('');
  let latestCheck = 0;

  async function vatValidation(vatId: string | null | undefined, prefix = 'views.register'): Promise<VatCompany | undefined> {
    // Only the newest check may touch the state: an answer for a number the user has since changed is dropped.
    const check = ++latestCheck;
    warningKey.value = '';
    vatInfo.value = '';
    validatingVat.value = false;
    if (!vatId) return undefined;
    const vatNumber = parseVatNumber(vatId);
    if (!vatNumber) {
      warningKey.value = `${prefix}.vat_id_invalid`;
      return undefined;
    }
    if (!isLookedUpInRegister(vatNumber)) return undefined;

    validatingVat.value = true;
    try {
      const answer = await lookUpSlovenianVatId(vatNumber.digits);
      if (check !== latestCheck) return undefined;
      if (!answer.is_valid) {
        warningKey.value = `${prefix}.vat_id_not_found`;
        return undefined;
      }
      const company: VatCompany = {
        company_name: answer.name ?? '',
        address: answer.address ?? '',
        city: answer.city ?? '',
        postal_code: answer.postal_code ?? '',
        country: 'SI',
      };
      vatInfo.value = `${company.company_name}, ${company.address}`;
      return company;
    } catch (error) {
      logger.error({ error }, 'VAT validation error:');
      if (check === latestCheck) warningKey.value = `${prefix}.vat_validation_error`;
      return undefined;
    } finally {
      if (check === latestCheck) validatingVat.value = false;
    }
  }

  return { validatingVat, vatIdWarning, vatInfo, vatValidation };
}
