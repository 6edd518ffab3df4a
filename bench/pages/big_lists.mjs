#!/usr/bin/env node
// Workspaces on an account with very many resources, in headless Chromium against
// calderix-headless: 50,000 alarms in Alarms and 50,000 buckets in S3. The bridge connection is
// routed through the browser, which answers the one listing command with the big list and passes
// every other call to the host, so the page, the frame and the back end are the real ones. Per
// workspace: time from navigation to the first row, the page's DOM nodes after it settled, the
// JS heap after a collection, and the medians of switching to another workspace and back, each
// timed in the page from the click on the rail to the frame painted with the workspace shown.
//
//   node bench/pages/big_lists.mjs [--headless build/src/calderix-headless] [--items 50000] [--switches 5] [--only alarms,s3]
import { chromium } from 'playwright-core';
import { awsProfiles } from '../../tests/pages/aws_scope.mjs';
import { answerInBrowser, bigListAnswers } from '../../tests/pages/bridge_answers.mjs';
import { CHROMIUM, CHROMIUM_FLAGS, startHost, stopAllHosts } from '../../tests/pages/harness.mjs';
import { switchTo } from './switch_timing.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const BINARY = arg('headless', 'build/src/calderix-headless');
const ITEMS = Number(arg('items', 50_000));
const SWITCHES = Number(arg('switches', 5));
const ONLY = arg('only', '');

const ANSWERS = bigListAnswers(ITEMS);

const CASES = [
  { id: 'alarms', what: `${ITEMS.toLocaleString('en')} alarms`, row: '[data-workspace="alarms"] [data-alarm]', list: '[data-workspace="alarms"] .resource-list', other: 'logs' },
  { id: 's3', what: `${ITEMS.toLocaleString('en')} buckets`, row: '[data-workspace="s3"] .s3-bucket', list: '[data-workspace="s3"] .resource-list', other: 'logs' },
];

/**
 * Scrolls the list from top to bottom in `frames` steps, one each animation frame, and answers
 * the frame intervals' median and 95th percentile and the share longer than two 60 Hz frames.
 */
function scrollFrames(page, selector, frames = 120) {
  return page.evaluate(({ selector, frames }) => new Promise((resolve) => {
    const el = document.querySelector(selector);
    const step = Math.max(1, Math.floor((el.scrollHeight - el.clientHeight) / frames));
    const times = [];
    let last = performance.now();
    const tick = (now) => {
      times.push(now - last);
      last = now;
      if (times.length > frames) {
        const sorted = times.slice(1).sort((a, b) => a - b);
        const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
        return resolve({ median: at(0.5), p95: at(0.95), over: (100 * sorted.filter((t) => t > 2 * (1000 / 60) + 0.5).length) / sorted.length });
      }
      el.scrollTop += step;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }), { selector, frames });
}

async function settle(page) {
  // Settled: two frames in a row that came within 100 ms of each other.
  const started = Date.now();
  for (;;) {
    const gap = await page.evaluate(() => new Promise((r) => requestAnimationFrame((a) => requestAnimationFrame((b) => r(b - a)))));
    if (gap < 100 || Date.now() - started > 600_000) return Date.now() - started;
  }
}

async function measure(browser, origin, c) {
  const host = await startHost(BINARY, { env: origin.env, timeoutMs: 60_000 });
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  // A frozen page answers a click only once its work is done: wait as long as it takes.
  page.setDefaultTimeout(900_000);
  try {
    let answered = null;
    const started = Date.now();
    await answerInBrowser(page, ANSWERS, () => (answered ??= Date.now() - started));
    await page.addInitScript((id) => {
      localStorage.setItem('calderix.rail.hidden.v1', '[]');
      localStorage.setItem('calderix.lastService', id);
      localStorage.setItem('calderix_last_aws_profile', 'test');
      localStorage.setItem('calderix.welcome.seen', '1');
    }, c.id);
    await page.goto(host.url);
    const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
    await page.locator(c.row).first().waitFor({ timeout: 600_000 });
    const firstRow = await page.evaluate(() => performance.now());
    if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
    const settled = firstRow + (await settle(page));
    const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
    const cdp = await context.newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = (await cdp.send('Runtime.getHeapUsage')).usedSize;

    const scroll = await scrollFrames(page, c.list);
    await page.evaluate((sel) => { document.querySelector(sel).scrollTop = 0; }, c.list);
    const away = [];
    const back = [];
    for (let i = 0; i < SWITCHES; i++) {
      away.push(await switchTo(page, c.other, `[data-host="${c.other}"]:not([hidden]) [data-workspace="${c.other}"]`));
      back.push(await switchTo(page, c.id, c.row));
    }
    const median = (list) => [...list].sort((x, y) => x - y)[Math.floor(list.length / 2)];
    return { answered, firstRow, settled, nodes, heap, scroll, awayMs: median(away), backMs: median(back) };
  } finally {
    await context.close();
    await host.stop();
  }
}

const profile = awsProfiles({ test: { region: 'eu-west-1', key: 'AKIDEXAMPLE' } }, 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY');
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
try {
  console.log(`host: ${BINARY}; viewport 1366x768; switches to ${CASES[0].other} and back, medians of ${SWITCHES}`);
  console.log('workspace             first row (ms)  settled (ms)  DOM nodes  JS heap (MB)  away (ms)  back (ms)  scroll frame median / p95 (ms)  over 2 frames');
  for (const c of CASES.filter((x) => !ONLY || ONLY.split(',').includes(x.id))) {
    const r = await measure(browser, profile, c);
    console.log(
      `${c.what.padEnd(22)}${r.firstRow.toFixed(0).padStart(14)}  ${r.settled.toFixed(0).padStart(12)}  ${String(r.nodes).padStart(9)}  ${(r.heap / 1048576).toFixed(1).padStart(12)}  ${r.awayMs.toFixed(0).padStart(9)}  ${r.backMs.toFixed(0).padStart(9)}  ${`${r.scroll.median.toFixed(1)} / ${r.scroll.p95.toFixed(1)}`.padStart(30)}  ${`${r.scroll.over.toFixed(1)} %`.padStart(13)}`,
    );
    console.log(`  the big answer was sent ${r.answered} ms after the page was asked for`);
    console.log(`bench-row|pages ${c.what}: switch back (target under 200 ms)|${r.backMs.toFixed(0)} ms|||${(r.heap / 1048576).toFixed(0)} MB JS heap|`);
  }
} finally {
  await browser.close();
  stopAllHosts();
  profile.remove();
}
