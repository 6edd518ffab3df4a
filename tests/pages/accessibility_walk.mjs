// The accessibility walk the accessibility flows share: one page in one theme shows the welcome
// dialog, goes through every workspace, waits for its list to be loaded (never axe over a
// skeleton), runs axe-core against WCAG 2.0, 2.1 and 2.2 A/AA, then opens one resource of the
// workspace and runs axe over that view too, and ends with an ECS service's tasks, Lambda › Invoke,
// Step Functions › Start, Settings, the network panel and the recent messages. Every finding of
// the walk is gathered, so that one run names them all; a critical or serious one fails it, the
// lesser ones are printed. The themes are split into groups, one flow file each, so that no page
// runner's shard carries all of them.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1).
import { readFileSync } from 'node:fs';
import { AXE_TAGS_WCAG22, axeViolations } from './harness.mjs';

/** The theme ids of web/src/theme/themes.ts, in its order. */
export const THEMES = [...readFileSync(new URL('../../web/src/theme/themes.ts', import.meta.url), 'utf8').matchAll(/\{ id: '([\w-]+)'/g)].map((m) => m[1]);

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

async function walk(page, host, theme, fake) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await fake.server.reset();
  const { check, finish } = findings(page);

  // The first run's welcome dialog, before anything else.
  await page.addInitScript((t) => {
    localStorage.setItem('calderix_theme', t);
    localStorage.setItem('calderix_last_aws_profile', 'test');
  }, theme);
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

  finish(theme);
  if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
}

/** The flows of one group of themes: the whole walk in each, a fresh host and page per theme. */
export function themeWalks(themes, fake) {
  return themes.map((theme) => ({
    name: `Accessibility: every workspace and the main dialogs pass axe in the ${theme} theme`,
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    timeoutMs: 180_000,
    async run({ page, host }) {
      await walk(page, host, theme, fake);
    },
  }));
}
