// Serves the web build the way the desktop host does: files by path, every other path gets
// index.html so history-style routes load the client. Every answer carries the content security
// policy that the build wrote into index.html, as a header too, where it also keeps the client
// out of other sites' frames.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.json': 'application/json',
};

export function serveClient({ root, host = '127.0.0.1', port = 8080 }) {
  const base = resolve(root);
  const policy = `${builtPolicy(readFileSync(join(base, 'index.html'), 'utf8'))}; frame-ancestors 'none'`;
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    let file = join(base, path);
    if (!file.startsWith(base) || !(await isFile(file))) file = join(base, 'index.html');
    res.writeHead(200, {
      'content-type': types[extname(file)] ?? 'application/octet-stream',
      'content-security-policy': policy,
      'x-content-type-options': 'nosniff',
    });
    res.end(await readFile(file));
  });
  return new Promise((done) => server.listen(port, host, () => done(server)));
}

function builtPolicy(indexHtml) {
  const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]+)"/.exec(indexHtml)?.[1];
  if (!policy) throw new Error('the web build has no content security policy: build it with `make build-client`');
  return policy;
}

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ?? resolve(fileURLToPath(import.meta.url), '../../../client/dist');
  const port = Number(process.argv[3] ?? 8080);
  await serveClient({ root, port });
  console.log(`Korvel web build at http://127.0.0.1:${port}/`);
}
