// Drives the local identity endpoint with the identity library the client uses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  AuthenticationDetails,
  CognitoUser,
  CognitoUserPool,
} from 'amazon-cognito-identity-js';

const origin = process.env.KORVEL_SERVICE_ORIGIN;
const config = JSON.parse(readFileSync(process.env.KORVEL_CONFIG, 'utf8'));
const demo = JSON.parse(readFileSync(new URL('../../../config/demo-organisation.json', import.meta.url), 'utf8'));
const passwordOf = (name) =>
  demo.tenants.flatMap((t) => t.users).find((u) => u.name === name).password;

class MemoryStorage {
  data = new Map();
  setItem(k, v) { this.data.set(k, String(v)); }
  getItem(k) { return this.data.has(k) ? this.data.get(k) : null; }
  removeItem(k) { this.data.delete(k); }
  clear() { this.data.clear(); }
}

const pool = new CognitoUserPool({
  UserPoolId: config.identity.userPoolId,
  ClientId: config.identity.userPoolClientId,
  endpoint: `${origin}/`,
  Storage: new MemoryStorage(),
});

function userOf(name) {
  const user = new CognitoUser({ Username: name, Pool: pool, Storage: pool.storage });
  user.setAuthenticationFlowType('USER_PASSWORD_AUTH');
  return user;
}

function signIn(user, password, onNewPassword) {
  return new Promise((resolve, reject) => {
    user.authenticateUser(new AuthenticationDetails({ Username: user.getUsername(), Password: password }), {
      onSuccess: resolve,
      onFailure: reject,
      newPasswordRequired: (attributes) => onNewPassword(attributes, resolve, reject),
    });
  });
}

const tenantMe = (idToken) =>
  fetch(`${origin}/api/tenant/me`, { headers: { Authorization: `Bearer ${idToken}` } });

test('signs in, renews and revokes', async () => {
  const user = userOf('bu.admin');
  const session = await signIn(user, passwordOf('bu.admin'));
  assert.equal(session.getIdToken().decodePayload()['custom:role'], 'BU_ADMIN');
  assert.equal((await tenantMe(session.getIdToken().getJwtToken())).status, 200);

  const renewed = await new Promise((resolve, reject) =>
    user.refreshSession(session.getRefreshToken(), (err, s) => (err ? reject(err) : resolve(s))));
  assert.equal(renewed.getRefreshToken().getToken(), session.getRefreshToken().getToken());
  assert.equal((await tenantMe(renewed.getIdToken().getJwtToken())).status, 200);

  await new Promise((resolve, reject) => user.revokeTokens((err) => (err ? reject(err) : resolve())));
  assert.equal((await tenantMe(renewed.getIdToken().getJwtToken())).status, 401);
  const refused = await fetch(`${origin}/`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/x-amz-json-1.1',
      'X-Amz-Target': 'AWSCognitoIdentityProviderService.InitiateAuth',
    },
    body: JSON.stringify({
      AuthFlow: 'REFRESH_TOKEN_AUTH',
      ClientId: config.identity.userPoolClientId,
      AuthParameters: { REFRESH_TOKEN: session.getRefreshToken().getToken() },
    }),
  });
  assert.equal((await refused.json()).__type, 'NotAuthorizedException');
});

test('a wrong password is NotAuthorizedException, an unconfirmed account UserNotConfirmedException', async () => {
  await assert.rejects(signIn(userOf('bu.user'), 'Wrong!Password1'), { code: 'NotAuthorizedException' });
  await assert.rejects(signIn(userOf('unconfirmed.user'), passwordOf('unconfirmed.user')), {
    code: 'UserNotConfirmedException',
  });
});

test('answers the new-password challenge', async () => {
  const user = userOf('new.user');
  const session = await signIn(user, passwordOf('new.user'), (attributes, resolve, reject) => {
    assert.equal(attributes.email, 'new.user@demo.korvel.example');
    delete attributes.email_verified;
    delete attributes.email;
    user.completeNewPasswordChallenge('Chosen!Pass2025', attributes, { onSuccess: resolve, onFailure: reject });
  });
  assert.equal(session.getIdToken().decodePayload()['cognito:username'], 'new.user');
  const again = await signIn(userOf('new.user'), 'Chosen!Pass2025');
  assert.ok(again.isValid());
});

test('forgot and confirm password', async () => {
  const email = 'tenant.admin@demo.korvel.example';
  const user = userOf(email);
  await new Promise((resolve, reject) =>
    user.forgotPassword({ onSuccess: resolve, onFailure: reject, inputVerificationCode: resolve }));
  const codes = await (await fetch(`${origin}/__test__/codes?email=${encodeURIComponent(email)}`)).json();
  const code = codes.results.filter((m) => m.kind === 'reset_password').at(-1).code;
  await assert.rejects(
    new Promise((resolve, reject) =>
      user.confirmPassword(code === '000000' ? '111111' : '000000', 'Reset!Pass2025', { onSuccess: resolve, onFailure: reject })),
    { code: 'CodeMismatchException' });
  await new Promise((resolve, reject) =>
    user.confirmPassword(code, 'Reset!Pass2025', { onSuccess: resolve, onFailure: reject }));
  const session = await signIn(userOf(email), 'Reset!Pass2025');
  assert.equal(session.getIdToken().decodePayload().email, email);
});
