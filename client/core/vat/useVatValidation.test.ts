import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceApi } from '../api/serviceApi';
import { catalogue } from '../i18n/catalogue';
import { logger, logStore } from '../logger';
import { useVatValidation } from './useVatValidation';

describe('VAT number check against the local service', () => {
  beforeEach(() => {
    catalogue.global.locale.value = 'en';
  });
  afterEach(() => vi.restoreAllMocks());

  // The register answers "not found" to any number it does not know, so a number that ends with no
  // message at all was never sent.
  it.each([
    ['12345679', 'Demo d.o.o.', '', 'Demo d.o.o., Slovenska cesta 1'],
    ['si87654326', 'Druga firma d.o.o.', '', 'Druga firma d.o.o., Glavni trg 5'],
    ['SI99999999', undefined, 'VAT id was not found in the register.', ''],
    ['HR12345678901', undefined, '', ''],
    ['1234567', undefined, '', ''],
    ['SI123456789', undefined, '', ''],
    ['12345', undefined, 'VAT id is invalid.', ''],
    ['SI 12345679', undefined, 'VAT id is invalid.', ''],
  ])('%s gives company %j, warning %j and information %j', async (vatId, companyName, warning, info) => {
    const check = useVatValidation();
    const company = await check.vatValidation(vatId);
    expect(company?.company_name).toBe(companyName);
    expect(check.vatIdWarning.value).toBe(warning);
    expect(check.vatInfo.value).toBe(info);
    expect(check.validatingVat.value).toBe(false);
  });

  it('returns the registered company for the form to fill in, busy while the service answers', async () => {
    const check = useVatValidation();
    const pending = check.vatValidation('SI11223359');
    expect(check.validatingVat.value).toBe(true);
    expect(await pending).toEqual({
      company_name: 'Dobavitelj d.o.o.',
      address: 'Tržaška cesta 20',
      city: 'Ljubljana',
      postal_code: '1000',
      country: 'SI',
    });
    expect(check.validatingVat.value).toBe(false);
  });

  it('clears the previous warning and information when the number is emptied', async () => {
    const check = useVatValidation();
    await check.vatValidation('12345');
    expect(check.vatIdWarning.value).not.toBe('');
    await check.vatValidation('');
    expect(check.vatIdWarning.value).toBe('');

    await check.vatValidation('12345679');
    expect(check.vatInfo.value).not.toBe('');
    expect(await check.vatValidation(null)).toBeUndefined();
    expect(check.vatInfo.value).toBe('');
  });

  it('drops the answer for a number that was changed while the service was asked', async () => {
    const check = useVatValidation();
    const stale = check.vatValidation('12345679');
    await check.vatValidation('');
    expect(await stale).toBeUndefined();
    expect(check.vatInfo.value).toBe('');
    expect(check.validatingVat.value).toBe(false);
  });

  it('takes its messages from the group it is given, in the language on screen', async () => {
    const check = useVatValidation();
    await check.vatValidation('SI99999999');
    expect(check.vatIdWarning.value).toBe('VAT id was not found in the register.');
    catalogue.global.locale.value = 'sl';
    expect(check.vatIdWarning.value).toBe('Identifikacijske številke za DDV v registru ni mogoče najti.');

    await check.vatValidation('12345', 'views.no_such_form');
    expect(check.vatIdWarning.value).toBe('vat_id_invalid');
  });

  // A refused connection cannot be provoked from here while the shared service runs.
  it('logs a failed request and warns without blocking the form', async () => {
    vi.spyOn(serviceApi, 'get').mockRejectedValueOnce(new Error('connect ECONNREFUSED 127.0.0.1:8750'));
    const check = useVatValidation();
    expect(await check.vatValidation('12345679')).toBeUndefined();
    expect(check.vatIdWarning.value).toBe('Error occurred while checking the VAT id.');
    expect(check.validatingVat.value).toBe(false);

    await logStore.persistent.settled();
    const errors = await logger.getLogs({ level: 'ERROR' });
    expect(errors.find((entry) => entry.message === 'VAT validation error:')?.extra).toContain('ECONNREFUSED');
  });
});
