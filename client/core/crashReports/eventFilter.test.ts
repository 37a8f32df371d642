import { describe, expect, it } from 'vitest';
import type { ErrorEvent } from '@sentry/vue';
import { createCrashReportFilter, scrubBreadcrumb, shapeHttpEvent } from './eventFilter';
import { ApiError, type ApiRequest } from '../api/apiError';
import { buildSettings } from '../config/settings';
import { createLogger } from '../logger/logger';
import { LogStore } from '../logger/logStore';

function httpFailure(status: number | null, data?: unknown, config: Partial<ApiRequest> = {}) {
  const request = { url: 'received-invoices/42/confirm', method: 'post', data: '{"password":"p4ss","note":"x"}', ...config };
  const answer = status === null ? null : { status, statusText: 'Status text', data, headers: { 'x-request-id': 'r-1' } };
  return new ApiError('failed', request, answer);
}

const event = (): ErrorEvent => ({ type: undefined, event_id: 'e-1', exception: { values: [{ type: 'ApiError', value: 'failed' }] } });

describe('crash reports of failed service calls', () => {
  it.each([
    [400, { code: 'INVOICE_NUMBER_EXISTS' }],
    [409, { code: 'INVOICE_ALREADY_IN_REVIEW' }],
    [422, { code: 'BUSINESS_RULE_VIOLATION' }],
    [409, { code: 'INVOICE_ALREADY_IN_EXPORT' }],
  ])('drops a %i refusal with business code %j', (status, body) => {
    expect(shapeHttpEvent(event(), { originalException: httpFailure(status, body) })).toBeNull();
  });

  it.each([
    [400, { code: 'VALIDATION_ERROR', details: { field: 'name' }, error_id: 'x-1' }, 'Http400Error_VALIDATION_ERROR', 'POST received-invoices/42/confirm failed with status 400: {"field":"name"}'],
    [404, { message: 'No such invoice' }, 'Http404Error', 'POST received-invoices/42/confirm failed with status 404: No such invoice'],
    [500, undefined, 'Http500Error', 'POST received-invoices/42/confirm failed with status 500: Status text'],
  ])('labels a %i answer %j as %s', (status, body, type, value) => {
    const shaped = shapeHttpEvent(event(), { originalException: httpFailure(status, body) });
    expect(shaped?.exception?.values?.[0]).toEqual({ type, value });
    expect(shaped?.contexts?.Error).toEqual({ error_id: (body as { error_id?: string } | undefined)?.error_id, code: (body as { code?: string } | undefined)?.code });
  });

  it('names unknown methods and paths, and keeps passwords out of the request copy', () => {
    const shaped = shapeHttpEvent(event(), { originalException: httpFailure(502, {}, { url: undefined, method: undefined }) });
    expect(shaped?.exception?.values?.[0].value).toBe('UNKNOWN-METHOD unknown-endpoint failed with status 502: Status text');
    const shapedWithBody = shapeHttpEvent(event(), { originalException: httpFailure(500, {}) });
    expect(JSON.stringify(shapedWithBody?.contexts)).not.toContain('p4ss');
  });

  it('passes network failures and other errors unchanged', () => {
    const original = event();
    expect(shapeHttpEvent(original, { originalException: httpFailure(null) })).toBe(original);
    expect(shapeHttpEvent(original, { originalException: new TypeError('x') })).toEqual(event());
  });

  it.each([
    ['the user pool', { url: buildSettings.identity.userPoolEndpoint }],
    ['the token endpoint', { url: `${buildSettings.identity.hostedDomain}/oauth2/token` }],
  ])('keeps the bodies and headers of a call of %s out of the report', (_, config) => {
    const answer = { AccessToken: 'at-1', message: 'x' };
    const shaped = shapeHttpEvent(event(), { originalException: httpFailure(500, answer, config) });
    expect(shaped?.contexts?.http).toEqual({ request: { url: config.url, method: 'post', data: undefined }, response: { status: 500, statusText: 'Status text' } });
  });
});

describe('what a crash report carries', () => {
  it('has no secret and no address query anywhere, breadcrumbs included', () => {
    const filter = createCrashReportFilter(createLogger(new LogStore(null)));
    const sent = filter(
      {
        ...event(),
        request: { url: 'korvel://app/login?code=645321', headers: { Referer: 'korvel://app/reset?confirmation_code=918273' } },
        extra: { form: { user: { password: 'p4ss' } } },
        breadcrumbs: [{ category: 'fetch', data: { url: 'http://127.0.0.1:8750/oauth2/token?code=645321', method: 'POST' } }],
      },
      { originalException: new Error('x') },
    );
    const crumb = scrubBreadcrumb({ category: 'navigation', data: { from: '/login?code=645321', to: '/dashboard' } });
    const text = JSON.stringify([sent, crumb]);
    for (const secret of ['645321', '918273', 'p4ss']) expect(text).not.toContain(secret);
    expect(sent?.request?.url).toBe('korvel://app/login');
  });
});
