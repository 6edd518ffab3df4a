// The frame left alone, against calderix-headless and the fake AWS endpoint's CloudWatch world
// (AWS_ENDPOINT_URL_CLOUDWATCH), so that the alarm watch has a target and the rail shows its
// "Listening" mark. The runner holds every animation still, so these flows read what the style
// sheets ask for (iteration counts, the page's animation list) rather than watching frames.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fakeWithProfile, openWorkspace } from './aws_scope.mjs';
import { startLogsFake } from './logs_steps.mjs';
import { assert, assertEqual } from './harness.mjs';

const cw = await fakeWithProfile('CLOUDWATCH', 'AKIDFAKECW').catch(() => null);
const all = await startLogsFake().catch(() => null);
// Window sizes of a laptop; the page lays them out at its zoom of 1.15.
const LAPTOPS = [[1366, 768], [1024, 640]];

/** The page's animations that repeat without end, each named by its element and animation. */
function endlessAnimations() {
  return document.getAnimations()
    .filter((a) => a.effect?.getComputedTiming().iterations === Infinity)
    .map((a) => {
      const el = a.effect?.target;
      return `${el?.tagName?.toLowerCase()}.${String(el?.className?.baseVal ?? el?.className ?? '').trim().replace(/\s+/g, '.')} ${a.animationName ?? ''}`;
    });
}

export const tests = [
  {
    name: 'Idle: the listening mark pulses a few times and stands; once loads end nothing repeats without end',
    host: { env: cw ? cw.env : {} },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'alarms');
      await ws.locator('[data-alarm]').first().waitFor();
      const mark = page.locator('.rail__button[data-service="alarms"] .rail__live');
      await mark.waitFor();
      const count = await mark.evaluate((el) => getComputedStyle(el).animationIterationCount);
      assert(count !== 'infinite' && Number(count) <= 5, `the mark pulses a few times, not ${count}`);
      // Spinners belong to loads; once the page's own loads are over none is left.
      let endless = [];
      for (let i = 0; i < 150; i++) {
        endless = await page.evaluate(endlessAnimations);
        if (endless.length === 0) break;
        await page.waitForTimeout(100);
      }
      assertEqual(endless, [], 'no endless animation on the idle page');
      // The root says whether the window is in front; the style sheet stops everything in the background.
      const state = await page.evaluate(() => document.documentElement.dataset.window);
      assert(state === 'front' || state === 'background', `the root carries the window state: ${state}`);
    },
  },
  {
    name: 'Idle: the rail keeps Network requests and Settings in reach at laptop sizes, its services scroll; the open chart follows',
    host: { env: { ...(cw ? cw.env : {}), CALDERIX_TEST_PAGE_ZOOM: '1' } },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'alarms');
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      await ws.locator('[data-alarm="A-cpu"]').click();
      const chart = ws.locator('[data-detail="A-cpu"] [data-chart="alarm-metric"]');
      await chart.locator('.recharts-line-curve').first().waitFor({ timeout: 15000 });
      for (const [width, height] of LAPTOPS) {
        await page.setViewportSize({ width, height });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        // Boxes and the window's height both in window pixels.
        const seen = await page.evaluate(() => {
          const inView = (el) => {
            const r = el.getBoundingClientRect();
            return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight + 1;
          };
          const list = document.querySelector('.rail__services');
          return {
            network: inView(document.querySelector('.rail [aria-label="Network requests"]')),
            settings: inView(document.querySelector('.rail [aria-label="Settings"]')),
            overflows: list.scrollHeight > list.clientHeight,
            // Headless Chromium draws no scrollbars at all, so the style is what can be read here.
            scrolls: getComputedStyle(list).overflowY === 'auto' && getComputedStyle(list).scrollbarWidth !== 'none',
          };
        });
        assert(seen.network && seen.settings, `at ${width}x${height} both lower buttons are in view: ${JSON.stringify(seen)}`);
        // A list taller than the rail shows its scrollbar, and its last service can be reached.
        if (seen.overflows) assert(seen.scrolls, `at ${width}x${height} the services scroll with a scrollbar: ${JSON.stringify(seen)}`);
        const last = page.locator('.rail__services .rail__button').last();
        await last.scrollIntoViewIfNeeded();
        const reach = await last.evaluate((el) => {
          const r = el.getBoundingClientRect();
          return r.top >= 0 && r.bottom <= window.innerHeight + 1;
        });
        assert(reach, `at ${width}x${height} the last service scrolls into view`);
        await page.locator('.rail').screenshot({ path: join(tmpdir(), `calderix-rail-${width}x${height}.png`) });
        // The chart follows the window and is drawn at its new size.
        await chart.locator('.recharts-line-curve').first().waitFor();
        await page.screenshot({ path: join(tmpdir(), `calderix-alarms-chart-${width}x${height}.png`) });
      }
      await page.getByRole('button', { name: 'Settings' }).click();
      await page.getByRole('button', { name: 'Settings', pressed: true }).waitFor();
    },
  },
  {
    name: "Idle: on a laptop's window the rail scrolls the open workspace's button into view, and the frame stays put",
    host: { env: { ...(cw ? cw.env : {}), CALDERIX_TEST_PAGE_ZOOM: '1' } },
    browser: { viewport: { width: 1024, height: 640 } },
    async run({ page, host }) {
      // Secrets is the last service: at 1024x640 it starts below the rail's fold.
      await openWorkspace(page, host, 'secrets');
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      const current = page.locator('.rail__services .rail__button[aria-current="page"]');
      assertEqual(await current.getAttribute('data-service'), 'secrets', 'the open workspace is marked');
      const seen = await current.evaluate((el) => {
        const list = el.closest('.rail__services');
        const [r, l] = [el.getBoundingClientRect(), list.getBoundingClientRect()];
        return { inside: r.top >= l.top - 1 && r.bottom <= l.bottom + 1, overflows: list.scrollHeight > list.clientHeight, page: document.scrollingElement.scrollTop };
      });
      assert(seen.overflows, `the services overflow the rail at this size: ${JSON.stringify(seen)}`);
      assert(seen.inside, `the open workspace's button is inside the rail's view: ${JSON.stringify(seen)}`);
      assertEqual(seen.page, 0, 'the window did not scroll');
    },
  },
  {
    name: 'Idle: an alarm chart opened, left, shown again and reopened from the firing banner draws without a fault',
    host: { env: cw ? cw.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const faults = [];
      page.on('pageerror', (e) => faults.push(e.message));
      page.on('console', (msg) => {
        if (/width\(0\) and height\(0\)|Maximum update depth|error #185/.test(msg.text())) faults.push(msg.text());
      });
      const ws = await openWorkspace(page, host, 'alarms');
      await ws.locator('[data-alarm="A-cpu"]').click();
      const line = ws.locator('[data-detail="A-cpu"] [data-chart="alarm-metric"] .recharts-line-curve');
      await line.first().waitFor({ timeout: 15000 });
      for (let round = 0; round < 3; round++) {
        await page.locator('.rail__button[data-service="cloudwatch"]').click();
        await page.locator('[data-workspace="cloudwatch"]').first().waitFor();
        await page.locator('.rail__button[data-service="alarms"]').click();
        await line.first().waitFor();
        // As a notification does: the banner's row opens the alarm again.
        await ws.getByLabel('Firing across profiles').getByRole('button', { name: /A-cpu/ }).first().click();
        await line.first().waitFor();
      }
      assertEqual(await ws.locator('text=Alarms ran into an error').count(), 0, 'the workspace stands');
      assertEqual(faults, [], 'no page error, no update loop, no chart drawn at size 0');
    },
  },
  {
    name: "Idle: Lambda's Insights charts, left for other workspaces and shown again, draw without a fault",
    host: { env: all ? all.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      const faults = [];
      page.on('pageerror', (e) => faults.push(e.message));
      page.on('console', (msg) => {
        if (/width\(0\) and height\(0\)|Maximum update depth|error #185/.test(msg.text())) faults.push(msg.text().slice(0, 300));
      });
      const ws = await openWorkspace(page, host, 'lambda');
      const charts = ws.locator('.lambda__chart .recharts-wrapper');
      await charts.first().waitFor({ timeout: 15000 });
      for (let round = 0; round < 3; round++) {
        for (const away of ['cloudwatch', 'secrets']) {
          await page.locator(`.rail__button[data-service="${away}"]`).click();
          await page.locator(`[data-host="${away}"]:not([hidden])`).waitFor();
          await page.waitForTimeout(300);
        }
        await page.locator('.rail__button[data-service="lambda"]').click();
        await charts.first().waitFor();
        await page.waitForTimeout(300);
      }
      assertEqual(await ws.locator('text=Lambda ran into an error').count(), 0, 'the workspace stands');
      assertEqual(faults, [], 'no page error, no update loop, no chart drawn at size 0');
    },
  },
  {
    name: 'Idle: once Secrets has been open, the page left alone on Alarms changes nothing',
    host: { env: all ? all.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'alarms');
      await ws.locator('[data-alarm]').first().waitFor();
      // Secrets reports its context as a fresh object from an effect; S3 holds inputs that show
      // every render of its workspace as changes of their attributes.
      for (const id of ['s3', 'secrets', 'alarms']) {
        await page.locator(`.rail__button[data-service="${id}"]`).click();
        await page.locator(`[data-host="${id}"]:not([hidden])`).waitFor();
        await page.waitForTimeout(1500);
      }
      const changes = await page.evaluate(async () => {
        const seen = [];
        const watch = new MutationObserver((records) => {
          for (const r of records) seen.push(`${r.target.closest?.('[data-host]')?.dataset.host ?? '-'} ${r.type} ${r.attributeName ?? ''}`);
        });
        watch.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
        await new Promise((r) => setTimeout(r, 1000));
        watch.disconnect();
        return seen;
      });
      assert(changes.length < 5, `the idle page changed ${changes.length} times in a second: ${[...new Set(changes)].join('; ')}`);
    },
  },
];
