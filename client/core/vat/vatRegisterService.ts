import { serviceApi } from '../api/serviceApi';

export interface VatRegisterAnswer {
  is_valid: boolean;
  name?: string;
  address?: string;
  city?: string;
  postal_code?: string;
}

/** Looks a Slovenian VAT number (its eight digits) up in the company register. */
export const lookUpSlovenianVatId = (digits: string) =>
  serviceApi.get<VatRegisterAnswer>('/users/validate-vat-id', { params: { vat_id: digits, country_code: 'SI' } });
