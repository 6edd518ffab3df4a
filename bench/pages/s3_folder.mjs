#!/usr/bin/env node
// The S3 workspace on a folder of 10,000 keys: calderix-headless against moto (an AWS emulator
// written apart from this program), in headless Chromium. Prints one row: time from opening the
// folder to its first row, time until the last key is on screen after scrolling to the end of
// the list (or "unreachable"), the count the status line shows, DOM nodes with the folder open,
// a switch to SQS and back, and the page's JS heap after a collection.
//
//   node bench/pages/s3_folder.mjs [--keys 10000] [--host build/src/calderix-headless] [--label before]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { openWorkspace, testProfile } from '../../tests/pages/aws_scope.mjs';
import { CHROMIUM, CHROMIUM_FLAGS, startHost } from '../../tests/pages/harness.mjs';
import { MOTO_KEYS, startMoto } from '../../tests/pages/moto.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const KEYS = Number(option('keys', 10_000));
const HOST = option('host', join(root, 'build', 'src', 'calderix-headless'));
const LABEL = option('label', '');
const BUCKET = 'bench-folder';
const PREFIX = 'many/';
const lastKey = `${PREFIX}k${String(KEYS - 1).padStart(5, '0')}`;

const moto = await startMoto([{ bucket: BUCKET, prefix: PREFIX, count: KEYS }]);
if (!moto) {
  console.log('moto is not installed: nothing measured');
  process.exit(0);
}
const profile = testProfile(MOTO_KEYS.keyId, MOTO_KEYS.secret);
const host = await startHost(HOST, { env: { ...profile.env, AWS_ENDPOINT_URL_S3: moto.url } });
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
try {
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const ws = await openWorkspace(page, host, 's3');
  await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: BUCKET }).waitFor();
  const address = ws.getByRole('textbox', { name: 'S3 URI' });
  const list = ws.getByRole('table', { name: 'S3 objects' });

  const opened = Date.now();
  await address.fill(`s3://${BUCKET}/${PREFIX}`);
  await address.press('Enter');
  await list.locator(`tr[data-key="${PREFIX}k00000"]`).waitFor({ timeout: 60_000 });
  const firstRow = Date.now() - opened;

  // Scroll to the end until the last key shows, the list stops growing, or a minute passes.
  const scrolled = Date.now();
  let toEnd = null;
  for (let stale = 0; stale < 40 && Date.now() - scrolled < 60_000; ) {
    const state = await page.evaluate((key) => {
      const el = document.querySelector('.s3-list__scroll');
      const before = el ? el.scrollHeight : 0;
      if (el) el.scrollTop = el.scrollHeight;
      return { found: !!document.querySelector(`tr[data-key="${CSS.escape(key)}"]`), height: before };
    }, lastKey);
    if (state.found) {
      toEnd = Date.now() - scrolled;
      break;
    }
    await page.waitForTimeout(250);
    const height = await page.evaluate(() => document.querySelector('.s3-list__scroll')?.scrollHeight ?? 0);
    stale = height === state.height ? stale + 1 : 0;
  }
  const status = (await ws.locator('.s3-list__status span').first().textContent())?.trim();
  const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);

  const rail = page.getByRole('navigation', { name: 'Services' });
  const switches = [];
  for (let i = 0; i < 3; i++) {
    let t = Date.now();
    await rail.getByRole('button', { name: 'Amazon SQS' }).click();
    await page.locator('[data-workspace="sqs"]').first().waitFor();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    switches.push(Date.now() - t);
    t = Date.now();
    await rail.getByRole('button', { name: 'Amazon S3' }).click();
    await list.waitFor();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    switches.push(Date.now() - t);
  }
  switches.sort((a, b) => a - b);
  await cdp.send('HeapProfiler.collectGarbage');
  const metrics = (await cdp.send('Performance.getMetrics')).metrics;
  const heap = metrics.find((x) => x.name === 'JSHeapUsedSize')?.value ?? 0;

  console.log(`S3 folder of ${KEYS} keys against moto, 1366x768${LABEL ? ` (${LABEL})` : ''}`);
  console.log('first row (ms)  last key after scrolling (ms)  status line     DOM nodes  switch median/max (ms)  JS heap (MB)');
  console.log(
    `${String(firstRow).padStart(14)}  ${(toEnd === null ? 'unreachable' : String(toEnd)).padStart(29)}  ${String(status).padEnd(14)}  ${String(nodes).padStart(9)}  ${`${switches[2]}/${switches[5]}`.padStart(22)}  ${(heap / 1048576).toFixed(1).padStart(12)}`,
  );
} finally {
  await browser.close();
  await host.stop();
  profile.remove();
  moto.stop();
}
