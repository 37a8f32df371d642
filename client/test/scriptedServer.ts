import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface ScriptedAnswer {
  status: number;
  body: unknown;
}

/**
 * A real HTTP peer that answers a fixed sequence, for the failure sequences a healthy service
 * never produces on cue (a 401 first, then a success). It speaks CORS for the test page's origin.
 */
export async function startScriptedServer(answers: ScriptedAnswer[]) {
  const received: IncomingHttpHeaders[] = [];
  const server: Server = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin ?? '*');
    res.setHeader('Access-Control-Allow-Headers', req.headers['access-control-request-headers'] ?? '*');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PATCH, PUT, DELETE');
    if (req.method === 'OPTIONS') return void res.writeHead(204).end();
    received.push(req.headers);
    const answer = answers[Math.min(received.length - 1, answers.length - 1)];
    res.writeHead(answer.status, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer.body));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    received,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}
