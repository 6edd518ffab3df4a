// Builds the page fixtures (pages that hold one component, such as the data table) and serves them.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const web = join(repo, 'web');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };

export async function buildFixtures() {
  const { build } = await import('vite');
  const react = (await import('@vitejs/plugin-react')).default;
  const outDir = mkdtempSync(join(tmpdir(), 'calderix-fixtures-'));
  await build({
    configFile: false,
    root: web,
    base: './',
    logLevel: 'error',
    cacheDir: join(repo, 'node_modules/.vite/calderix-fixtures'),
    plugins: [react()],
    build: { outDir, emptyOutDir: true, rollupOptions: { input: { table: join(web, 'fixtures/table.html') } } },
  });
  return outDir;
}

/** Serves a folder on 127.0.0.1; answers {origin, close}. */
export async function serveFolder(root) {
  const server = http.createServer((req, res) => {
    let path = join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!path.startsWith(root)) path = join(root, 'missing');
    if (path.endsWith('/')) path += 'index.html';
    if (!existsSync(path)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' });
    res.end(readFileSync(path));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

let shared = null;

/** One fixture build and server for the whole run. */
export async function fixtureServer() {
  if (!shared) {
    const dir = await buildFixtures();
    const server = await serveFolder(dir);
    shared = { ...server, dir };
  }
  return shared;
}

export async function closeFixtures() {
  if (!shared) return;
  await shared.close();
  rmSync(shared.dir, { recursive: true, force: true });
  shared = null;
}
