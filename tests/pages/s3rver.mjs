// A private s3rver for one page-flow file: path-style, on a free loopback port, in a temporary
// folder removed when it stops (or when the process exits). Null when s3rver is not installed or
// does not answer within ten seconds (on each of a few ports).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** A loopback port nothing listens on at the moment. */
export async function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

export async function startS3rver(folderPrefix = 'calderix-s3rver-') {
  const bin = join(root, 'node_modules', '.bin', 's3rver');
  if (!existsSync(bin)) return null;
  // The free port may be taken before s3rver binds it (other flows start servers at the same
  // time): an s3rver that exits is started again on another, and only its own answer counts.
  for (let attempt = 0; attempt < 5; attempt++) {
    const started = await startOn(bin, folderPrefix, await freePort());
    if (started) return started;
  }
  return null;
}

async function startOn(bin, folderPrefix, port) {
  const dir = mkdtempSync(join(tmpdir(), folderPrefix));
  const child = spawn(bin, ['-d', dir, '-a', '127.0.0.1', '-p', String(port), '--silent', '--no-vhost-buckets'], {
    env: { ...process.env, NODE_OPTIONS: '--openssl-legacy-provider' },
    stdio: 'ignore',
  });
  let exited = false;
  child.once('exit', () => (exited = true));
  const url = `http://127.0.0.1:${port}`;
  const stop = () => {
    child.kill();
    rmSync(dir, { recursive: true, force: true });
  };
  process.on('exit', stop);
  // s3rver answers the bucket list; another server that holds the port does not.
  const answers = () =>
    fetch(`${url}/`).then(
      async (r) => (await r.text()).includes('ListAllMyBucketsResult'),
      () => false,
    );
  for (let i = 0; i < 100 && !exited; i++) {
    if (await answers()) {
      if (!exited) return { url, stop };
      break;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  stop();
  process.off('exit', stop);
  return null;
}

/** Every key under the prefix, read page by page with plain ListObjectsV2 requests (s3rver and moto take them unsigned). */
export async function listKeys(url, bucket, prefix) {
  const keys = [];
  let token = '';
  for (;;) {
    const q = new URLSearchParams({ 'list-type': '2', prefix, ...(token ? { 'continuation-token': token } : {}) });
    const xml = await (await fetch(`${url}/${bucket}?${q}`)).text();
    keys.push(...[...xml.matchAll(/<Key>([^<]*)<\/Key>/g)].map((m) => m[1]));
    token = /<NextContinuationToken>([^<]*)</.exec(xml)?.[1] ?? '';
    if (!token) return keys;
  }
}
