#!/usr/bin/env node
// One large file uploaded two ways against moto (an AWS emulator written apart from this program),
// or s3rver when moto is missing: from the S3 page in headless Chromium on calderix-headless (the
// file chooser gives the page bytes only, so each part crosses the bridge in a binary frame beside
// its call), and by the back end itself with `upload_paths` on the same file. Prints MB/s of each and their ratio as one
// summary row, and checks that both objects arrived whole.
//
//   node bench/pages/s3_upload.mjs [--mb 200] [--host build/src/calderix-headless] [--label before]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { openWorkspace, testProfile } from '../../tests/pages/aws_scope.mjs';
import { CHROMIUM, CHROMIUM_FLAGS, startHost } from '../../tests/pages/harness.mjs';
import { MOTO_KEYS, startMoto } from '../../tests/pages/moto.mjs';
import { startS3rver } from '../../tests/pages/s3rver.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const MB = Number(option('mb', 200));
const HOST = option('host', join(root, 'build', 'src', 'calderix-headless'));
const LABEL = option('label', '');
const BUCKET = 'bench-upload';
const SIZE = MB * 1_000_000;

let peer = await startMoto([{ bucket: BUCKET, prefix: 'seed/', count: 0 }]);
let peerName = 'moto';
let keys = MOTO_KEYS;
if (!peer) {
  peer = await startS3rver('calderix-bench-upload-');
  peerName = 's3rver';
  keys = { keyId: 'S3RVER', secret: 'S3RVER' };
  if (peer) await fetch(`${peer.url}/${BUCKET}`, { method: 'PUT' });
}
if (!peer) {
  console.log('neither moto nor s3rver is installed: nothing measured');
  process.exit(0);
}

// Bytes that do not repeat at any part boundary, so a part sent twice or out of place shows.
const dir = mkdtempSync(join(tmpdir(), 'calderix-bench-upload-'));
const file = join(dir, 'big.bin');
{
  const bytes = Buffer.alloc(SIZE);
  let x = 2463534242;
  for (let i = 0; i + 4 <= SIZE; i += 4) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes.writeUInt32LE(x >>> 0, i);
  }
  writeFileSync(file, bytes);
}

/** The stored object's size, from an unsigned listing (both emulators answer one). */
const storedSize = async (key) => {
  const xml = await (await fetch(`${peer.url}/${BUCKET}?list-type=2&prefix=${encodeURIComponent(key)}`)).text();
  const hit = [...xml.matchAll(/<Key>([^<]*)<\/Key>.*?<Size>(\d+)<\/Size>/gs)].find((m) => m[1] === key);
  return hit ? Number(hit[2]) : null;
};
const rate = (ms) => SIZE / 1e6 / (ms / 1000);

const profile = testProfile(keys.keyId, keys.secret);
const host = await startHost(HOST, { env: { ...profile.env, AWS_ENDPOINT_URL_S3: peer.url } });
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
try {
  // The back end's own upload, over the same bridge the page uses.
  const started = Date.now();
  await host.invokeAll([
    ['upload_paths', { accountId: 'bench', provider: 'aws', profile: 'test', bucket: BUCKET, prefix: 'path/', paths: [file], enableActivityLog: false }],
  ]);
  const pathMs = Date.now() - started;
  const pathSize = await storedSize('path/big.bin');

  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  // Each part is one POST of a call with its bytes to the host.
  let frames = 0;
  page.on('requestfinished', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === '/call') frames++;
  });
  const ws = await openWorkspace(page, host, 's3');
  await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: BUCKET }).click();
  await ws.getByRole('table', { name: 'S3 objects' }).locator('tr[data-key="path/"]').waitFor({ timeout: 30_000 });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), ws.getByRole('button', { name: 'Upload Files' }).click()]);
  const chosen = Date.now();
  await chooser.setFiles([file]);
  const panel = ws.getByRole('complementary', { name: 'Transfers' });
  await panel.getByText('Transfers Complete').waitFor({ timeout: 600_000 });
  const pageMs = Date.now() - chosen;
  const pageSize = await storedSize('big.bin');
  if (pathSize !== SIZE || pageSize !== SIZE) throw new Error(`an upload did not arrive whole: by path ${pathSize}, from the page ${pageSize}, of ${SIZE}`);

  console.log(`Upload of ${MB} MB against ${peerName}${LABEL ? ` (${LABEL})` : ''}`);
  console.log('from the page (ms)  MB/s   upload_paths (ms)  MB/s   page/back end  calls with bytes');
  console.log(
    `${String(pageMs).padStart(18)}  ${rate(pageMs).toFixed(1).padStart(5)}  ${String(pathMs).padStart(17)}  ${rate(pathMs).toFixed(1).padStart(5)}  ${(pathMs / pageMs).toFixed(2).padStart(13)}  ${String(frames).padStart(16)}`,
  );
  console.log(
    `bench-row|S3 upload of ${MB} MB from the page vs upload_paths, ${peerName}|${rate(pageMs).toFixed(1)} MB/s|${rate(pathMs).toFixed(1)} MB/s|${(pathMs / pageMs).toFixed(2)}||`,
  );
} finally {
  await browser.close();
  await host.stop();
  profile.remove();
  peer.stop();
  rmSync(dir, { recursive: true, force: true });
}
