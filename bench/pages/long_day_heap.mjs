#!/usr/bin/env node
// Where a long day's memory goes, in headless Chromium on calderix-headless and the fake AWS
// endpoint (the same walk as tests/smoke/long_day_walk.js): every workspace of the rail visited,
// then Alarms open on an alarm with its chart. Side by side, the same page with only Alarms ever
// opened. For each: the JavaScript heap after a collection, the DOM nodes per workspace host, and
// from a heap snapshot the largest retainers by constructor.
//
//   node bench/pages/long_day_heap.mjs [BUILD_DIR] [--rounds 2] [--top 15]
import { chromium } from 'playwright-core';
import { startFakeAws } from '../../tests/fakes/aws/launch.mjs';
import { testProfile } from '../../tests/pages/aws_scope.mjs';
import { CHROMIUM, CHROMIUM_FLAGS, startHost, stopAllHosts } from '../../tests/pages/harness.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const build = process.argv[2] && !process.argv[2].startsWith('--') ? process.argv[2] : 'build';
const ROUNDS = arg('rounds', 2);
const TOP = arg('top', 15);
const LOOK_MS = 1500;

async function heapSummary(cdp) {
  const chunks = [];
  const onChunk = (e) => chunks.push(e.chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  const snap = JSON.parse(chunks.join(''));
  const meta = snap.snapshot.meta;
  const fields = meta.node_fields.length;
  const iType = meta.node_fields.indexOf('type');
  const iName = meta.node_fields.indexOf('name');
  const iSize = meta.node_fields.indexOf('self_size');
  const types = meta.node_types[0];
  const by = new Map();
  let total = 0;
  for (let i = 0; i < snap.nodes.length; i += fields) {
    const type = types[snap.nodes[i + iType]];
    const size = snap.nodes[i + iSize];
    total += size;
    const name = type === 'object' || type === 'native' ? snap.strings[snap.nodes[i + iName]] : `(${type})`;
    const entry = by.get(name) ?? { name, count: 0, bytes: 0 };
    entry.count += 1;
    entry.bytes += size;
    by.set(name, entry);
  }
  return { totalMB: total / 1048576, top: [...by.values()].sort((a, b) => b.bytes - a.bytes).slice(0, TOP) };
}

async function measure(host, walk) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS });
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 'alarms');
    localStorage.setItem('calderix_last_aws_profile', 'test');
  });
  await page.goto(host.url);
  const rail = page.locator('nav[aria-label="Services"] .rail__button[data-service]');
  await rail.first().waitFor();
  const ids = await rail.evaluateAll((els) => els.map((e) => e.dataset.service));
  if (walk) {
    for (let round = 0; round < ROUNDS; round++) {
      for (const id of ids) {
        await page.locator(`nav[aria-label="Services"] .rail__button[data-service="${id}"]`).click();
        await page.locator(`[data-host="${id}"]:not([hidden])`).waitFor();
        await page.waitForTimeout(LOOK_MS);
      }
    }
  }
  await page.locator('nav[aria-label="Services"] .rail__button[data-service="alarms"]').click();
  const ws = page.locator('[data-host="alarms"]');
  await ws.locator('[data-alarm="A-cpu"]').click();
  await ws.locator('[data-detail="A-cpu"] [data-chart="alarm-metric"] .recharts-line-curve').first().waitFor({ timeout: 20000 });
  await page.waitForTimeout(LOOK_MS);
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.enable');
  await cdp.send('HeapProfiler.collectGarbage');
  const usage = await cdp.send('Runtime.getHeapUsage');
  const dom = await page.evaluate(() => {
    const out = { total: document.getElementsByTagName('*').length };
    for (const h of document.querySelectorAll('.workspace-host')) out[h.dataset.host] = h.getElementsByTagName('*').length;
    return out;
  });
  const { totalMB, top } = await heapSummary(cdp);
  await browser.close();
  return { heapUsedMB: usage.usedSize / 1048576, snapshotMB: totalMB, dom, top };
}

const fake = await startFakeAws();
const profile = testProfile('AKIDFAKECW');
const env = { ...profile.env, AWS_ENDPOINT_URL: fake.url };
try {
  const results = {};
  for (const [name, walk] of [['alarms only', false], [`walk of ${ROUNDS} rounds`, true]]) {
    const host = await startHost(`${build}/src/calderix-headless`, { env });
    results[name] = await measure(host, walk);
    await host.stop();
  }
  for (const [name, r] of Object.entries(results)) {
    console.log(`long_day_heap: ${name}: JS heap ${r.heapUsedMB.toFixed(1)} MB used, snapshot ${r.snapshotMB.toFixed(1)} MB, DOM ${r.dom.total} nodes`);
    console.log(`  DOM by workspace: ${Object.entries(r.dom).filter(([k]) => k !== 'total').map(([k, v]) => `${k} ${v}`).join(', ')}`);
    for (const t of r.top) console.log(`  ${(t.bytes / 1048576).toFixed(2).padStart(8)} MB ${String(t.count).padStart(8)}  ${t.name.slice(0, 80)}`);
  }
} finally {
  stopAllHosts();
  fake.stop();
  profile.remove();
}
