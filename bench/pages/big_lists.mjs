#!/usr/bin/env node
// Workspaces on an account with very many resources, in headless Chromium against
// calderix-headless: 50,000 alarms in Alarms and 50,000 buckets in S3. The bridge connection is
// routed through the browser, which answers the one listing command with the big list and passes
// every other call to the host, so the page, the frame and the back end are the real ones. Per
// workspace: time from navigation to the first row, the page's DOM nodes after it settled, the
// JS heap after a collection, and the medians of switching to another workspace and back, each
// timed in the page from the click on the rail to the frame painted with the workspace shown.
//
//   node bench/pages/big_lists.mjs [--headless build/src/calderix-headless] [--items 50000] [--switches 5]
import { chromium } from 'playwright-core';
import { awsProfiles } from '../../tests/pages/aws_scope.mjs';
import { answerInBrowser, bigListAnswers } from '../../tests/pages/bridge_answers.mjs';
import { CHROMIUM, CHROMIUM_FLAGS, startHost, stopAllHosts } from '../../tests/pages/harness.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const BINARY = arg('headless', 'build/src/calderix-headless');
const ITEMS = Number(arg('items', 50_000));
const SWITCHES = Number(arg('switches', 5));

const ANSWERS = bigListAnswers(ITEMS);

const CASES = [
  { id: 'alarms', what: `${ITEMS.toLocaleString('en')} alarms`, row: '[data-workspace="alarms"] [data-alarm]', other: 'logs' },
  { id: 's3', what: `${ITEMS.toLocaleString('en')} buckets`, row: '[data-workspace="s3"] .s3-bucket', other: 'logs' },
];

/**
 * Clicks a rail button in the page and answers the milliseconds until `ready` shows in a painted
 * frame: the render, style, layout and paint of the switch, without the driver's round trips.
 */
function switchTo(page, id, ready) {
  return page.evaluate(({ id, ready }) => new Promise((resolve) => {
    const t0 = performance.now();
    document.querySelector(`.rail [data-service="${id}"]`).click();
    const check = () => {
      const el = document.querySelector(ready);
      if (el && el.closest('[hidden]') === null && el.getClientRects().length > 0) requestAnimationFrame(() => resolve(performance.now() - t0));
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }), { id, ready });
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
    await answerInBrowser(page, ANSWERS);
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

    const away = [];
    const back = [];
    for (let i = 0; i < SWITCHES; i++) {
      away.push(await switchTo(page, c.other, `[data-host="${c.other}"]:not([hidden]) [data-workspace="${c.other}"]`));
      back.push(await switchTo(page, c.id, c.row));
    }
    const median = (list) => [...list].sort((x, y) => x - y)[Math.floor(list.length / 2)];
    return { firstRow, settled, nodes, heap, awayMs: median(away), backMs: median(back) };
  } finally {
    await context.close();
    await host.stop();
  }
}

const profile = awsProfiles({ test: { region: 'eu-west-1', key: 'AKIDEXAMPLE' } }, 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY');
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
try {
  console.log(`host: ${BINARY}; viewport 1366x768; switches to ${CASES[0].other} and back, medians of ${SWITCHES}`);
  console.log('workspace             first row (ms)  settled (ms)  DOM nodes  JS heap (MB)  away (ms)  back (ms)');
  for (const c of CASES) {
    const r = await measure(browser, profile, c);
    console.log(
      `${c.what.padEnd(22)}${r.firstRow.toFixed(0).padStart(14)}  ${r.settled.toFixed(0).padStart(12)}  ${String(r.nodes).padStart(9)}  ${(r.heap / 1048576).toFixed(1).padStart(12)}  ${r.awayMs.toFixed(0).padStart(9)}  ${r.backMs.toFixed(0).padStart(9)}`,
    );
    console.log(`bench-row|pages ${c.what}: switch back (target under 200 ms)|${r.backMs.toFixed(0)} ms|||${(r.heap / 1048576).toFixed(0)} MB JS heap|`);
  }
} finally {
  await browser.close();
  stopAllHosts();
  profile.remove();
}
