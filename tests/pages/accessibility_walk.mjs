// The accessibility walk the accessibility flows share: one page shows the welcome dialog, goes
// through every workspace, waits for its list to be loaded (never axe over a skeleton), runs
// axe-core against WCAG 2.0, 2.1 and 2.2 A/AA, then opens one resource of the workspace and runs
// axe over that view too, and ends with an ECS service's tasks, Lambda › Invoke, Step Functions ›
// Start, Settings, the network panel and the recent messages. At each of those places axe runs once
// in every theme of the flow's group: the page starts in the group's first theme and is put in each
// of the others there and then, as a theme chosen in another window reaches it (the view stays
// open; only the colours change), so the walk is made once per group rather than once per theme.
// Every finding is gathered, so that one run names them all; a critical or serious one in any
// theme fails it, the lesser ones are printed. The themes are split into groups, one flow file
// each, so that no page runner's shard carries all of them.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1).
import { readFileSync } from 'node:fs';
import { AXE_TAGS_WCAG22, axeViolations } from './harness.mjs';

/** The theme ids of web/src/theme/themes.ts, in its order. */
const THEMES_TS = readFileSync(new URL('../../web/src/theme/themes.ts', import.meta.url), 'utf8');
export const THEMES = [...THEMES_TS.matchAll(/\{ id: '([\w-]+)'/g)].map((m) => m[1]);
/** Where the pages keep the chosen theme. */
export const THEME_KEY = /THEME_KEY = '([\w-]+)'/.exec(THEMES_TS)[1];

// The themes of each flow file: accessibility.spec.mjs, then accessibility_themes_{1..4}.spec.mjs.
export const THEME_GROUPS = [
  ['graphite', 'github-light'],
  ['dark-modern', 'one-dark', 'dracula'],
  ['monokai', 'nord'],
  ['tokyo-night', 'catppuccin-mocha', 'github-dark'],
  ['solarized-dark', 'gruvbox-dark'],
];
{
  const grouped = THEME_GROUPS.flat();
  const left = THEMES.filter((t) => !grouped.includes(t));
  const stray = grouped.filter((t) => !THEMES.includes(t));
  if (left.length || stray.length || grouped.length !== new Set(grouped).size) {
    throw new Error(`THEME_GROUPS must hold every theme of themes.ts once (left out: ${left.join(', ') || 'none'}; not a theme: ${stray.join(', ') || 'none'})`);
  }
}

// Marks of a view still loading (those on screen): a busy region, the loading shimmer and skeleton
// rows, a loading line.
const BUSY = '[aria-busy="true"], .skeleton, .skeleton-row, .shimmer, .loading-line';

/**
 * Each workspace: what its list shows once loaded against the fake endpoint, and the one resource
 * opened (a row to click, and what its view shows once loaded). DynamoDB, S3 and VPC have no world
 * under the fake's default keys: their loaded state is the failed listing's notice, and nothing
 * opens; Tunnels and Secrets start with nothing saved.
 */
export const WORKSPACES = [
  { id: 'alarms', loaded: '[data-alarm]', open: { row: '[data-alarm="a-cpu"]', shows: '.alarms__detail, [data-alarm-detail], h2' } },
  { id: 'cloudwatch', loaded: '[data-dashboard]', open: { row: '[data-dashboard="Alpha"]', shows: 'h2, .cw-dashboard, .dashboard' } },
  { id: 'logs', loaded: '[data-group]', open: { row: '[data-group="/aws/lambda/orders-api"]', shows: '.logs__title' } },
  { id: 'lambda', loaded: '[data-function]', open: { row: '[data-function="orders-api"]', shows: 'h2' } },
  { id: 'ecs', loaded: '.ecs__tree [role="treeitem"]', open: { row: '.ecs__tree [role="treeitem"]:has-text("web")', shows: '.ecs__head' } },
  { id: 'ec2', loaded: '[data-instance]', open: { row: '[data-instance="i-0123456789abcdef0"]', shows: '[role="tablist"]' } },
  { id: 'sfn', loaded: '[data-machine]', open: { row: '[data-machine="Orders"]', shows: '.sfn__recent' } },
  { id: 'rds', loaded: '[data-target]', open: { row: '[data-target="analytics"]', shows: '.rds__tabs' } },
  { id: 'dynamodb', loaded: '.notice' },
  { id: 'sqs', loaded: '[data-queue]', open: { row: '[data-queue="alpha"]', shows: 'h2' } },
  { id: 'msk', loaded: '[data-cluster]', open: { row: '[data-cluster="events"]', shows: 'h2' } },
  { id: 'valkey', loaded: '[data-cache]', open: { row: '[data-cache="carts"]', shows: 'h2' } },
  { id: 's3', loaded: '.empty-state' },
  { id: 'alb', loaded: '[data-lb]', open: { row: '[data-lb="beta"]', shows: 'h2' } },
  { id: 'vpc', loaded: '.notice' },
  { id: 'tunnels', loaded: '.list-hint' },
  { id: 'secrets', loaded: '.secrets-list .secrets-muted' },
];

/**
 * Waits until the workspace is on screen with nothing in it loading and `loaded` shown in it; fails
 * naming the workspace when that does not come within `limitMs` (a view stuck loading is a fault,
 * and axe over a skeleton would check nothing).
 */
export async function loadedState(page, id, loaded, what, limitMs = 15_000) {
  await page
    .waitForFunction(
      ([ws, busy, shown]) => {
        const root = document.querySelector(`[data-workspace="${ws}"]`);
        const visible = (e) => e.getClientRects().length > 0;
        return !!root && visible(root) && ![...root.querySelectorAll(busy)].some(visible) && [...root.querySelectorAll(shown)].some(visible);
      },
      [id, BUSY, loaded],
      { timeout: limitMs, polling: 50 },
    )
    .catch(async () => {
      const busy = await page.evaluate(
        ([ws, marks]) => [...(document.querySelector(`[data-workspace="${ws}"]`)?.querySelectorAll(marks) ?? [])].filter((e) => e.getClientRects().length > 0).slice(0, 3).map((e) => `${e.className}: ${e.textContent.slice(0, 80)}`),
        [id, BUSY],
      );
      throw new Error(`${what} did not reach its loaded state (${loaded}, nothing busy) within ${limitMs} ms${busy.length ? `; busy: ${busy.join(' ')}` : ''}`);
    });
}

/** A recorder of axe's findings over one walk: `check(where)` runs axe, `finish(theme)` reports. */
export function findings(page) {
  const grave = [];
  const lesser = new Map();
  return {
    async check(where, options = {}) {
      for (const v of await axeViolations(page, { tags: AXE_TAGS_WCAG22, ...options })) {
        if (v.impact === 'critical' || v.impact === 'serious') grave.push(`${where}: ${v.impact} ${v.id}: ${v.help}\n      ${v.targets.join('\n      ')}`);
        else {
          if (!lesser.has(v.id)) lesser.set(v.id, { ...v, where: [] });
          lesser.get(v.id).where.push(where);
        }
      }
    },
    finish(theme) {
      for (const v of lesser.values()) console.log(`     ${theme}: ${v.impact} ${v.id} (${v.help}) in ${v.where.join(', ')}`);
      if (grave.length) throw new Error(`axe finds in the ${theme} theme:\n    ${grave.join('\n    ')}`);
    },
  };
}

/**
 * Puts the open page in `theme` as a theme chosen in another window of the app does: it is stored,
 * and the page, which follows the stored theme (themeStore's followThemeAcrossWindows), applies it
 * and tells its charts. Waits for two frames drawn after that, and fails when the page is not in
 * `theme` then: axe would otherwise check the previous theme again.
 */
export async function switchTheme(page, theme) {
  await page.evaluate(
    async ([key, t]) => {
      const before = localStorage.getItem(key);
      localStorage.setItem(key, t);
      window.dispatchEvent(new StorageEvent('storage', { key, oldValue: before, newValue: t, storageArea: localStorage }));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    },
    [THEME_KEY, theme],
  );
  await assertTheme(page, theme);
}

/** Fails unless the page is in `theme`. */
async function assertTheme(page, theme) {
  const shown = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  if (shown !== theme) throw new Error(`the page is not in the ${theme} theme (it shows ${shown})`);
}

/**
 * A recorder over several themes: `check(where)` runs axe in each of `themes` in turn on the page
 * as it is (switching in place), `finish()` prints every theme's lesser findings and fails naming
 * every theme with a critical or serious one.
 */
export function inEveryTheme(page, themes) {
  const recorders = themes.map((theme) => ({ theme, ...findings(page) }));
  let current = themes[0];
  return {
    async check(where, options = {}) {
      // Back and forth through the group, so that each place costs one switch fewer.
      const order = recorders[0].theme === current ? recorders : [...recorders].reverse();
      for (const r of order) {
        if (r.theme !== current) await switchTheme(page, r.theme);
        else await assertTheme(page, r.theme);
        current = r.theme;
        await r.check(where, options);
      }
    },
    finish() {
      const grave = [];
      for (const r of recorders) {
        try {
          r.finish(r.theme);
        } catch (error) {
          grave.push(error.message);
        }
      }
      if (grave.length) throw new Error(grave.join('\n'));
    },
  };
}

/** Every workspace's list, then one opened resource of it, checked on the page as it is. */
export async function walkWorkspaces(page, check) {
  for (const { id, loaded, open } of WORKSPACES) {
    await page.locator(`.rail [data-service="${id}"]`).click();
    const ws = page.locator(`[data-workspace="${id}"]`);
    await ws.first().waitFor();
    await loadedState(page, id, loaded, `the ${id} workspace`);
    await check(`the ${id} workspace`);
    if (!open) continue;
    await ws.locator(open.row).first().click();
    await ws.locator(open.shows).first().waitFor({ timeout: 15_000 });
    await loadedState(page, id, open.shows, `the resource opened in ${id}`);
    await check(`${id} › ${open.row}`);
  }
}

async function walk(page, host, themes, fake) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await fake.server.reset();
  const { check, finish } = inEveryTheme(page, themes);

  // The first run's welcome dialog, before anything else; the page starts in the group's first theme.
  await page.addInitScript(([key, t]) => {
    if (sessionStorage.getItem('calderix.flow.seeded')) return;
    sessionStorage.setItem('calderix.flow.seeded', '1');
    localStorage.setItem(key, t);
    localStorage.setItem('calderix_last_aws_profile', 'test');
  }, [THEME_KEY, themes[0]]);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  await welcome.waitFor();
  await check('the welcome dialog');
  await welcome.getByRole('button', { name: 'Continue' }).click();
  await welcome.waitFor({ state: 'detached' });

  await page.locator('[data-workspace]').first().waitFor();
  await walkWorkspaces(page, check);

  // A service's tasks in ECS: a table in its own scroll box.
  await page.locator('.rail [data-service="ecs"]').click();
  const ecs = page.locator('[data-workspace="ecs"]');
  await ecs.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
  await ecs.locator('.ecs__main').getByRole('tab', { name: /^Tasks/ }).click();
  await ecs.locator('.ecs__task-row').first().waitFor();
  await check('ECS › service › Tasks');

  // Lambda › Invoke.
  await page.locator('.rail [data-service="lambda"]').click();
  const lambda = page.locator('[data-workspace="lambda"]');
  await lambda.locator('[data-function="orders-api"]').click();
  await lambda.getByRole('button', { name: 'Invoke', exact: true }).click();
  const invoke = page.getByRole('dialog', { name: 'Invoke orders-api' });
  await invoke.locator('.cm-editor.cm-focused').waitFor();
  await check('Lambda › Invoke');
  await page.keyboard.press('Escape');
  await invoke.waitFor({ state: 'detached' });

  // Step Functions › Start execution.
  await page.locator('.rail [data-service="sfn"]').click();
  const sfn = page.locator('[data-workspace="sfn"]');
  await sfn.locator('[data-machine="Orders"]').click();
  await sfn.getByRole('button', { name: 'Start execution' }).first().click();
  const start = page.getByRole('dialog', { name: 'Start Orders' });
  await start.waitFor();
  await check('Step Functions › Start execution');
  await page.keyboard.press('Escape');
  await start.waitFor({ state: 'detached' });

  // The frame's own views: settings, the network panel and the recent messages.
  await page.locator('.rail').getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByRole('heading', { name: 'Settings' }).first().waitFor();
  await check('Settings');
  await page.locator('.rail').getByRole('button', { name: 'Settings', exact: true }).click();
  await page.locator('.rail').getByRole('button', { name: 'Network requests' }).click();
  await page.locator('.network-panel').first().waitFor();
  await check('the network panel');
  await page.locator('.rail').getByRole('button', { name: 'Network requests' }).click();
  await page.locator('.rail').getByRole('button', { name: 'Recent messages' }).click();
  await page.locator('.toast-history').waitFor();
  await check('the recent messages');
  await page.keyboard.press('Escape');

  finish();
  if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
}

/** The flow of one group of themes: the whole walk once, axe at each place in every theme of the group. */
export function themeWalks(themes, fake) {
  const named = themes.length === 1 ? `the ${themes[0]} theme` : `the ${themes.slice(0, -1).join(', ')} and ${themes.at(-1)} themes`;
  return [
    {
      name: `Accessibility: every workspace and the main dialogs pass axe in ${named}`,
      host: { env: fake ? fake.env : {} },
      browser: { viewport: { width: 1366, height: 768 } },
      timeoutMs: 120_000 + 60_000 * themes.length,
      async run({ page, host }) {
        await walk(page, host, themes, fake);
      },
    },
  ];
}
