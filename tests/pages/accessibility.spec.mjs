// axe-core over every workspace's list, one opened resource of each, and the main dialogs, in every
// theme: no critical and no serious violation of WCAG 2.0, 2.1 or 2.2 A/AA anywhere. One page per
// theme walks it all (accessibility_walk.mjs), switching workspaces; each workspace is checked once
// it has loaded. The lesser findings are printed, for the record.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { THEMES, findings, walkWorkspaces } from './accessibility_walk.mjs';
import { assert, assertEqual } from './harness.mjs';
import { openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

// With CALDERIX_SCREENSHOTS set, the rail and the recent messages are also pictured at a laptop's
// window sizes (the page's zoom of 1.15).
const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';
const LAPTOPS = [[1366, 768], [1024, 640]];

const fake = await startLogsFake().catch(() => null);

async function walk(page, host, theme) {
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

/** What a screen reader is told of the rail's Alarms button, and what the badge shows. */
const alarmsButton = (page) =>
  page.locator('.rail [data-service="alarms"]').evaluate((b) => ({ name: b.getAttribute('aria-label'), badge: b.querySelector('.rail__badge')?.textContent ?? null, hidden: b.querySelector('.rail__badge')?.getAttribute('aria-hidden') }));

export const tests = [
  ...THEMES.map((theme) => ({
    name: `Accessibility: every workspace and the main dialogs pass axe in the ${theme} theme`,
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    timeoutMs: 180_000,
    async run({ page, host }) {
      await walk(page, host, theme);
    },
  })),
  {
    name: 'Accessibility: the rail names its firing badge, and toasts are announced and kept in the recent messages',
    host: { env: fake ? { ...fake.env, CALDERIX_TEST_PAGE_ZOOM: '1' } : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      await fake.server.reset();
      await openAwsWorkspace(page, host, 'ec2');
      // The live regions are there, empty, before any toast.
      const polite = page.locator('.toasts [role="status"][aria-live="polite"]');
      const assertive = page.locator('.toasts [role="alert"][aria-live="assertive"]');
      assertEqual([await polite.textContent(), await assertive.textContent()], ['', ''], 'the empty toast regions');

      // The alarm watch finds the fake's firing alarms; the button's name carries the count.
      await page.locator('.rail [data-service="alarms"] .rail__badge').waitFor();
      const rail = await alarmsButton(page);
      assert(/^\d+$/.test(rail.badge), `the badge shows a count (${rail.badge})`);
      assertEqual(rail.name, `CloudWatch alarms, ${rail.badge} firing`, 'the rail button is named with its badge');
      assertEqual(rail.hidden, 'true', 'the badge itself is not read twice');

      // Two reloads of the profiles: each toast is put into the polite region, and both are kept.
      const settings = page.locator('.rail').getByRole('button', { name: 'Settings', exact: true });
      await settings.click();
      for (let i = 0; i < 2; i++) {
        await page.getByRole('button', { name: 'Reload', exact: true }).first().click();
        await polite.getByText('Found 1 AWS profile').waitFor();
      }
      await settings.click();
      await page.locator('.rail').getByRole('button', { name: 'Recent messages' }).click();
      const history = page.locator('.toast-history');
      await history.waitFor();
      assertEqual(await history.locator('.toast-history__text').allTextContents(), ['Found 1 AWS profile', 'Found 1 AWS profile'], 'the recent messages, newest first');
      assertEqual(await page.locator('.toast').count(), 0, 'the floating toast steps aside while its text is in the list');
      if (SHOTS) mkdirSync(SHOTS, { recursive: true });
      for (const [width, height] of LAPTOPS) {
        await page.setViewportSize({ width, height });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const b = await history.boundingBox();
        assert(b && b.y >= 0 && b.x >= 0 && b.y + b.height <= height + 1 && b.x + b.width <= width + 1, `at ${width}x${height} the recent messages lie inside the window (${JSON.stringify(b)})`);
        if (SHOTS) await page.screenshot({ path: join(SHOTS, `rail-recent-messages-${width}x${height}.png`) });
      }
      await page.keyboard.press('Escape');
      await history.waitFor({ state: 'detached' });
    },
  },
];
