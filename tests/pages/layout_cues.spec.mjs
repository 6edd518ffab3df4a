// What a laptop's window shows at the page's default zoom (1.15) and at its largest (level 130,
// about 1.5), measured by boxes: the ECS services table stays inside its pane or scrolls in its
// own box with a shade at the edge that holds more; EC2's instance tabs that do not fit scroll
// with a shade; a VPC row's status chip lies whole inside its row; the rail shades the edge past
// which more services lie; a pop-up menu opens under its trigger, inside the window; the profile
// picker's tooltip leaves its rows uncovered. With CALDERIX_SCREENSHOTS set, each is pictured.
// calderix-headless talks to the fake AWS endpoint, one profile for each fake world.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { awsProfiles } from './aws_scope.mjs';
import { assert } from './harness.mjs';
import { openWorkspace } from './aws_scope.mjs';

const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';
// [window width, height, zoom level]: level 100 is the default factor 1.15, 130 is 1.495.
const SIZES = [
  [1024, 640, 100],
  [1366, 768, 100],
  [1024, 640, 130],
  [1366, 768, 130],
];

const fake = await startFakeAws().catch(() => null);
const profiles = awsProfiles({
  test: { region: 'eu-west-1', key: 'AKIDFAKEEC2' },
  ecs: { region: 'eu-west-1', key: 'AKIDFAKEECS' },
  net: { region: 'eu-west-1', key: 'AKIDFAKENET' },
});
process.on('exit', () => {
  profiles.remove();
  fake?.stop();
});

/** Two frames: resize observers and the scroll cues have caught up. */
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** Whether box `a` lies inside box `b` (a pixel of slack). */
const inside = (a, b) => a.x >= b.x - 1 && a.y >= b.y - 1 && a.x + a.width <= b.x + b.width + 1 && a.y + a.height <= b.y + b.height + 1;

/** A scroller's overflow and the cue attributes of the box around it. */
function overflowAndCue(scroller, box) {
  return scroller.evaluate((el, sel) => {
    const around = el.closest(sel);
    return { wider: el.scrollWidth > el.clientWidth + 1, taller: el.scrollHeight > el.clientHeight + 1, atStart: el.scrollLeft < 1 && el.scrollTop < 1, more: { left: around.hasAttribute('data-more-left'), right: around.hasAttribute('data-more-right'), above: around.hasAttribute('data-more-above'), below: around.hasAttribute('data-more-below') } };
  }, box);
}

async function shot(page, name, w, h, level) {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}-${w}x${h}-zoom${level}.png`) });
}

/** Opens the page with `profile` on workspace `id` at the window size and zoom level. */
async function open(page, host, id, profile, [w, h, level]) {
  // A fresh load each time: the stored zoom and profile are read at start, and nothing stays open.
  await page.goto('about:blank');
  await page.setViewportSize({ width: w, height: h });
  const ws = await openWorkspace(page, host, id, { calderix_last_aws_profile: profile, 'calderix.display.zoom': String(level) });
  await page.waitForFunction((z) => document.documentElement.style.zoom === z, String(Math.round(level * 1.15) / 100));
  return ws;
}

const CASES = [
  {
    what: 'ECS services table',
    async run(page, host, size) {
      const ws = await open(page, host, 'ecs', 'ecs', size);
      await ws.locator('.ecs__tree [role="treeitem"]').first().click();
      const scroller = ws.locator('.ecs__table-scroll');
      await scroller.waitFor();
      await frames(page);
      const pane = await ws.locator('.ecs__main').boundingBox();
      const b = await scroller.boundingBox();
      assert(b.x + b.width <= pane.x + pane.width + 1, `the services table's box ends inside its pane (${JSON.stringify(b)} in ${JSON.stringify(pane)})`);
      const o = await overflowAndCue(scroller, '.ecs__table-box');
      assert(!o.wider || o.more.right, `a services table wider than its box shades its right edge (${JSON.stringify(o)})`);
      return 'ecs-services';
    },
  },
  {
    what: 'EC2 instance tabs',
    async run(page, host, size) {
      const ws = await open(page, host, 'ec2', 'test', size);
      await ws.locator('[data-instance]').first().click();
      const strip = ws.locator('.ec2__tabs');
      await strip.waitFor();
      await frames(page);
      const o = await overflowAndCue(strip, '.ec2__tabs-box');
      assert(!o.wider || o.more.right, `tabs that do not fit shade the strip's right edge (${JSON.stringify(o)})`);
      // Every tab the strip shows whole holds its whole label.
      const cut = await strip.locator('[role="tab"]').evaluateAll((tabs) => tabs.filter((t) => t.scrollWidth > t.clientWidth + 1).map((t) => t.textContent));
      assert(cut.length === 0, `no tab's label is cut inside the tab (${cut.join(', ')})`);
      return 'ec2-tabs';
    },
  },
  {
    what: 'VPC list',
    async run(page, host, size) {
      const ws = await open(page, host, 'vpc', 'net', size);
      const rows = ws.locator('.vpc__row');
      await rows.first().waitFor();
      await frames(page);
      const cut = await rows.evaluateAll((all) =>
        all
          .map((row) => {
            const r = row.getBoundingClientRect();
            const chip = row.querySelector('.chip')?.getBoundingClientRect();
            return chip && (chip.right > r.right + 1 || chip.left < r.left - 1) ? row.textContent : null;
          })
          .filter(Boolean),
      );
      assert(cut.length === 0, `every VPC row's status chip lies inside its row (${cut.join(' | ')})`);
      return 'vpc-list';
    },
  },
  {
    what: 'the rail',
    async run(page, host, size) {
      await open(page, host, 'ec2', 'test', size);
      const list = page.locator('.rail__services');
      await frames(page);
      const o = await overflowAndCue(list, '.rail__scroll');
      assert(!o.taller || o.more.below || !o.atStart, `services that do not fit shade the rail's bottom edge (${JSON.stringify(o)})`);
      return 'rail';
    },
  },
  {
    what: 'an open menu',
    async run(page, host, size) {
      const ws = await open(page, host, 'ec2', 'test', size);
      await ws.locator('[data-instance]').first().click();
      const trigger = ws.getByRole('button', { name: 'Instance state' });
      await trigger.waitFor();
      const t = await trigger.boundingBox();
      await trigger.click();
      const menu = page.locator('[role="menu"]');
      await menu.waitFor();
      await frames(page);
      const b = await menu.boundingBox();
      const view = { x: 0, y: 0, width: size[0], height: size[1] };
      assert(inside(b, view), `the menu lies inside the window (${JSON.stringify(b)})`);
      assert(b.y >= t.y + t.height - 1 && b.y <= t.y + t.height + 24 && b.x < t.x + t.width && b.x + b.width > t.x, `the menu opens under its trigger (${JSON.stringify(b)} under ${JSON.stringify(t)})`);
      return 'ec2-menu';
    },
  },
  {
    what: 'the profile picker',
    async run(page, host, size) {
      await open(page, host, 'ec2', 'test', size);
      // The picker's tooltip is the trigger's title (the browser draws it over whatever is below).
      const picker = page.locator('.titlebar button[role="combobox"][aria-label="AWS profile"]');
      assert((await picker.getAttribute('title')) !== null, 'the closed picker has its tooltip');
      await picker.hover();
      await picker.click();
      const first = page.getByRole('listbox').getByRole('option').first();
      await first.waitFor();
      await frames(page);
      assert((await picker.getAttribute('title')) === null, 'the open picker has no tooltip to cover its first rows');
      const row = await first.boundingBox();
      const t = await picker.boundingBox();
      assert(row.y >= t.y + t.height - 1, `the list opens below its trigger (${JSON.stringify(row)} under ${JSON.stringify(t)})`);
      return 'profile-picker';
    },
  },
];

export const tests = CASES.map((c) => ({
  name: `Layout cues: ${c.what} at 1024x640 and 1366x768, at zoom 1.15 and 1.5`,
  host: { env: { ...profiles.env, CALDERIX_TEST_PAGE_ZOOM: '1', ...(fake ? { AWS_ENDPOINT_URL: fake.url } : {}) } },
  browser: { viewport: { width: 1366, height: 768 } },
  timeoutMs: 120_000,
  async run({ page, host }) {
    if (SHOTS) mkdirSync(SHOTS, { recursive: true });
    for (const size of SIZES) {
      const name = await c.run(page, host, size).catch((e) => {
        throw new Error(`at ${size[0]}x${size[1]}, zoom level ${size[2]}: ${e.message}`);
      });
      await shot(page, name, ...size);
    }
  },
}));
