import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { expect, test } from '@playwright/test';

// The web build runs under the same policy as the desktop host: a script injected into the page
// can neither run script of its own making nor talk to addresses the client does not use.
test('the web build refuses injected script and unknown addresses', async ({ page }) => {
  let calls = 0;
  const elsewhere = createServer((_, res) => {
    calls += 1;
    res.writeHead(200, { 'access-control-allow-origin': '*', 'content-type': 'text/javascript' });
    res.end("window.__loaded = 'ran'");
  });
  await new Promise<void>((listening) => elsewhere.listen(0, '127.0.0.1', listening));
  const other = `http://127.0.0.1:${(elsewhere.address() as AddressInfo).port}`;

  const answer = await page.goto('/login');
  expect(answer?.headers()['content-security-policy']).toContain("script-src 'self';");
  await expect(page.getByTestId('login-card')).toBeVisible();

  // Each attempt runs from a timer of the page: code evaluated by the test driver itself may use eval.
  const attempts = await page.evaluate(async (address) => {
    const later = (attempt: () => unknown) =>
      new Promise((done) =>
        setTimeout(() => {
          try {
            done(attempt());
          } catch {
            done('blocked');
          }
        }),
      );
    const loaded = (build: (script: HTMLScriptElement) => void) =>
      new Promise((done) => {
        const script = document.createElement('script');
        build(script);
        script.onload = () => done((window as unknown as { __loaded?: string }).__loaded ?? 'blocked');
        script.onerror = () => done('blocked');
        document.head.append(script);
        setTimeout(() => done((window as unknown as { __loaded?: string }).__loaded ?? 'blocked'), 500);
      });
    return {
      eval: await later(() => eval("'ran'")),
      'new Function': await later(() => new Function("return 'ran'")()),
      'inline script': await loaded((script) => (script.textContent = "window.__loaded = 'ran'")),
      'script of another origin': await loaded((script) => (script.src = `${address}/x.js`)),
      'connection to another origin': await fetch(`${address}/data`).then(
        () => 'ran',
        () => 'blocked',
      ),
    };
  }, other);
  elsewhere.close();
  expect(attempts).toEqual({
    eval: 'blocked',
    'new Function': 'blocked',
    'inline script': 'blocked',
    'script of another origin': 'blocked',
    'connection to another origin': 'blocked',
  });
  expect(calls).toBe(0);
});
