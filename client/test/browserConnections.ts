import http from 'node:http';

/**
 * jsdom gives every XMLHttpRequest a keep-alive agent of its own and then drops it, so each
 * request leaves an idle connection behind that holds one of the local service's workers until
 * the service closes it (5 s); past the service's 32 workers, requests wait for one. A browser
 * reuses a few pooled connections instead. From the call on, jsdom's requests share one pool of
 * six connections per server, as Chromium keeps.
 */
export function poolConnectionsLikeABrowser(): void {
  const pool = new http.Agent({ keepAlive: true, maxSockets: 6 });
  (http as unknown as { Agent: typeof http.Agent }).Agent = new Proxy(http.Agent, {
    construct: (Agent, args: [http.AgentOptions?]) => (args[0]?.keepAlive && args[0].maxSockets === undefined ? pool : Reflect.construct(Agent, args)),
  });
}
