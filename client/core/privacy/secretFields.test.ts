import { describe, expect, it } from 'vitest';
import { jsonWithoutSecrets, maskSecrets, redacted } from './secretFields';

describe('masking secrets for logs and crash reports', () => {
  it.each([
    'password',
    'PreviousPassword',
    'proposed_password',
    'client_secret',
    'SECRET_HASH',
    'idToken',
    'refresh_token',
    'AccessToken',
    'Session',
    'session_id',
    'code_verifier',
    'Authorization',
    'Set-Cookie',
    'apiKey',
    'x-api-key',
    'api_key_value',
    'ConfirmationCode',
    'confirmation_code',
    'resetCode',
    'password_reset_code',
    'verificationCode',
  ])('masks %s at every depth', (name) => {
    const masked = maskSecrets({ [name]: 's3cr3t', nested: { list: [{ [name]: 's3cr3t' }] } });
    expect(masked).toEqual({ [name]: redacted, nested: { list: [{ [name]: redacted }] } });
  });

  it.each(['code', 'error_code', 'errorCode', 'country_code', 'CountryCode', 'currency_code', 'label', 'message'])(
    'keeps %s readable',
    (name) => {
      expect(maskSecrets({ [name]: 'SI' })).toEqual({ [name]: 'SI' });
    },
  );

  it('cuts queries and fragments off addresses, in address fields and in any text', () => {
    expect(
      maskSecrets({
        url: 'http://127.0.0.1:8750/oauth2/token?code=abc&state=1',
        to: '/dashboard?code=abc#x',
        request: { headers: { Referer: 'korvel://app/login?confirmation_code=123456' } },
        msg: 'GET https://auth.korvel.example/cb?code=abc failed, then korvel://app/x#access_token=t',
        note: 'who? why#not',
      }),
    ).toEqual({
      url: 'http://127.0.0.1:8750/oauth2/token',
      to: '/dashboard',
      request: { headers: { Referer: 'korvel://app/login' } },
      msg: 'GET https://auth.korvel.example/cb failed, then korvel://app/x',
      note: 'who? why#not',
    });
  });

  it('leaves secret fields out of the JSON copies of store states', () => {
    const state = { user: { email: 'ana@korvel.example', idToken: 'eyJ.x.y' }, redirect: '/reset?code=645321' };
    expect(JSON.parse(jsonWithoutSecrets(state))).toEqual({ user: { email: 'ana@korvel.example' }, redirect: '/reset' });
  });

  it('turns errors into records, leaves empty secrets and survives cycles', () => {
    const cyclic: Record<string, unknown> = { password: '' };
    cyclic.self = cyclic;
    const error = new TypeError('Failed to fetch https://x.example/a?token=t');
    expect(maskSecrets({ cyclic, error })).toEqual({
      cyclic: { password: '', self: '[circular]' },
      error: { type: 'TypeError', message: 'Failed to fetch https://x.example/a', stack: expect.any(String) },
    });
  });
});
