import { beforeAll, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { forgetSpentSignInCode, router } from '.';
import { identityClient } from '../identity/identityClient';

describe('a code from the hosted sign-in pages once start-up is over', () => {
  beforeAll(() => setActivePinia(createPinia()));

  it.each([
    ['spent by this page load: taken out of the address', true, '/login'],
    ['not spent here (an activation link, say): left alone', false, '/login?code=123456&state=abc'],
  ])('%s', async (_, spent, address) => {
    identityClient.spentHostedSignInCode = spent;
    await router.replace('/login?code=123456&state=abc');
    await forgetSpentSignInCode();
    expect(router.currentRoute.value.fullPath).toBe(address);
  });
});
