#!/usr/bin/env node
// The S3 workspace on a folder of 10,000 keys: calderix-headless against moto (an AWS emulator
// written apart from this program), in headless Chromium. Prints one row: time from opening the
// folder to its first row, time until the last key is on screen after scrolling to the end of
// the list (or "unreachable"), the count the status line shows, DOM nodes with the folder open,
// the page's JS heap after a collection, and switches to SQS and back with the folder scrolled
// to its middle and a row selected: each timed in the page from the click on the rail to the
// painted frame, and whether the scroll position and the selection came back.
//
//   node bench/pages/s3_folder.mjs [--keys 10000] [--host build/src/calderix-headless] [--label before] [--switches 5]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { openWorkspace, testProfile } from '../../tests/pages/aws_scope.mjs';
import { CHROMIUM, CHROMIUM_FLAGS, startHost } from '../../tests/pages/harness.mjs';
import { MOTO_KEYS, startMoto } from '../../tests/pages/moto.mjs';
import { switchTo } from './switch_timing.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const KEYS = Number(option('keys', 10_000));
const HOST = option('host', join(root, 'build', 'src', 'calderix-headless'));
const LABEL = option('label', '');
const SWITCHES = Number(option('switches', 5));
const BUCKET = 'bench-folder';
const PREFIX = 'many/';
const lastKey = `${PREFIX}k${String(KEYS - 1).padStart(5, '0')}`;

const median = (list) => [...list].sort((x, y) => x - y)[Math.floor(list.length / 2)];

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

  // The folder's state through the switches: a place in its middle and one row there selected.
  const place = await page.evaluate((rowHeight) => {
    const el = document.querySelector('.s3-list__scroll');
    el.scrollTop = Math.floor(el.scrollHeight / 2 / rowHeight) * rowHeight;
    return el.scrollTop;
  }, 29);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const picked = list.locator('tbody tr[data-key]').nth(15);
  const pickedKey = await picked.getAttribute('data-key');
  await picked.getByRole('checkbox').check();

  // The first switch to SQS loads and draws it for the first time; it is shown apart. Then
  // SWITCHES each way, each timed in the page from the click on the rail to the painted frame
  // with the workspace shown (the driver's round trips left out).
  const sqsShown = '[data-host="sqs"]:not([hidden]) [data-workspace="sqs"]';
  const s3Shown = '[data-host="s3"]:not([hidden]) tr[data-key]';
  const first = Math.round(await switchTo(page, 'sqs', sqsShown));
  await switchTo(page, 's3', s3Shown);
  const away = [];
  const back = [];
  for (let i = 0; i < SWITCHES; i++) {
    away.push(Math.round(await switchTo(page, 'sqs', sqsShown)));
    back.push(Math.round(await switchTo(page, 's3', s3Shown)));
  }
  const kept = await page.evaluate((key) => ({
    scrollTop: document.querySelector('.s3-list__scroll').scrollTop,
    // The selection as the status line counts it, and its row on screen, ticked.
    counted: [...document.querySelectorAll('.s3-list__status span')].at(-1)?.textContent === '1 selected',
    shown: document.querySelector(`tr[data-key="${CSS.escape(key)}"] input[type="checkbox"]`)?.checked ?? false,
  }), pickedKey);
  await cdp.send('HeapProfiler.collectGarbage');
  const metrics = (await cdp.send('Performance.getMetrics')).metrics;
  const heap = metrics.find((x) => x.name === 'JSHeapUsedSize')?.value ?? 0;

  console.log(`S3 folder of ${KEYS} keys against moto, 1366x768${LABEL ? ` (${LABEL})` : ''}`);
  console.log('first row (ms)  last key after scrolling (ms)  status line     DOM nodes  JS heap (MB)');
  console.log(
    `${String(firstRow).padStart(14)}  ${(toEnd === null ? 'unreachable' : String(toEnd)).padStart(29)}  ${String(status).padEnd(14)}  ${String(nodes).padStart(9)}  ${(heap / 1048576).toFixed(1).padStart(12)}`,
  );
  console.log(`switch to SQS, first (cold): ${first} ms`);
  console.log(`switch away to SQS (ms): ${away.join(', ')}; median ${median(away)}`);
  console.log(`switch back to S3 (ms): ${back.join(', ')}; median ${median(back)}`);
  console.log(`after the switches: scroll position ${kept.scrollTop === place ? 'kept' : `lost (${place} -> ${kept.scrollTop})`}, selection ${kept.counted ? 'kept' : 'lost'}${kept.shown ? ', its row on screen' : ', its row off screen'}`);
  console.log(`bench-row|pages S3 folder of ${KEYS} keys: switch back (target under 200 ms)|${median(back)} ms|||${(heap / 1048576).toFixed(0)} MB JS heap|`);
} finally {
  await browser.close();
  await host.stop();
  profile.remove();
  moto.stop();
}
