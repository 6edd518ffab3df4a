#!/usr/bin/env node
// The data table with 100,000 rows in headless Chromium, side by side with a plain HTML table of
// the same rows: time to first paint of the rows, and frame times while scrolling, against the
// 16.7 ms budget of a 60 Hz frame.
//
//   node bench/pages/table_scroll.mjs [--rows 100000] [--frames 240]
import { chromium } from 'playwright-core';
import { closeFixtures, fixtureServer } from '../../tests/pages/fixture.mjs';
import { CHROMIUM, CHROMIUM_FLAGS } from '../../tests/pages/harness.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const ROWS = arg('rows', 100_000);
const FRAMES = arg('frames', 240);
const BUDGET = 1000 / 60;

// Scrolls the element by a steady step each animation frame and records the frame intervals.
async function scrollFrames(page, selector, frames) {
  return page.evaluate(
    ({ selector, frames }) =>
      new Promise((resolve) => {
        const el = document.querySelector(selector);
        const step = Math.max(1, Math.floor((el.scrollHeight - el.clientHeight) / frames));
        const times = [];
        let last = performance.now();
        let n = 0;
        const tick = (now) => {
          times.push(now - last);
          last = now;
          if (++n > frames) return resolve(times.slice(1));
          el.scrollTop += step;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    { selector, frames },
  );
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    median: at(0.5),
    p95: at(0.95),
    p99: at(0.99),
    max: sorted.at(-1),
    over: (100 * times.filter((t) => t > BUDGET + 0.5).length) / times.length,
  };
}

async function measureDataTable(page, origin) {
  const started = Date.now();
  await page.goto(`${origin}/fixtures/table.html?rows=${ROWS}`);
  await page.waitForSelector('[role="gridcell"]');
  const firstPaint = await page.evaluate(() => performance.now());
  const total = Date.now() - started;
  const frames = await scrollFrames(page, '.data-table__scroll', FRAMES);
  return { firstPaint, total, frames: summary(frames) };
}

async function measurePlainTable(page) {
  const started = Date.now();
  await page.goto('about:blank');
  await page.evaluate((rows) => {
    const wrap = document.createElement('div');
    wrap.id = 'plain';
    wrap.style.cssText = 'height:100vh;overflow:auto;font:12px system-ui';
    const parts = ['<table><thead><tr><th>id</th><th>name</th><th>size</th><th>region</th><th>created</th><th>tags</th></tr></thead><tbody>'];
    const regions = ['eu-west-1', 'us-east-1', 'ap-southeast-2', 'sa-east-1'];
    for (let i = 0; i < rows; i++) {
      parts.push(
        `<tr><td>${i}</td><td>object-${String(i).padStart(6, '0')}.json</td><td>${(i * 7919) % 1000000}</td><td>${regions[i % 4]}</td><td>${new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString()}</td><td>{"team":"${i % 2 ? 'data' : 'web'}"}</td></tr>`,
      );
    }
    parts.push('</tbody></table>');
    wrap.innerHTML = parts.join('');
    document.body.style.margin = '0';
    document.body.append(wrap);
  }, ROWS);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const total = Date.now() - started;
  const frames = await scrollFrames(page, '#plain', FRAMES);
  return { firstPaint: null, total, frames: summary(frames) };
}

const fixture = await fixtureServer();
// Without vsync the frame intervals show the work per frame rather than the display's pace.
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_FLAGS, '--disable-gpu-vsync', '--disable-frame-rate-limit'] });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const table = await measureDataTable(page, fixture.origin);
  const plain = await measurePlainTable(page);
  const f = (v) => (v === null ? '—' : v.toFixed(1));
  console.log(`rows: ${ROWS}, frames scrolled: ${FRAMES}, frame budget: ${BUDGET.toFixed(1)} ms`);
  console.log('                 first rows (ms)  load to paint (ms)  frame median  p95    p99    max    over budget');
  for (const [name, r] of [['DataTable', table], ['plain <table>', plain]]) {
    console.log(
      `${name.padEnd(17)}${f(r.firstPaint).padStart(15)}  ${String(r.total).padStart(18)}  ${f(r.frames.median).padStart(12)}  ${f(r.frames.p95).padStart(5)}  ${f(r.frames.p99).padStart(5)}  ${f(r.frames.max).padStart(5)}  ${r.frames.over.toFixed(1).padStart(6)} %`,
    );
  }
} finally {
  await browser.close();
  await closeFixtures();
}
