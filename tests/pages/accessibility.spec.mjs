// axe-core over every workspace's list, one opened resource of each, and the main dialogs: no
// critical and no serious violation of WCAG 2.0, 2.1 or 2.2 A/AA anywhere, here in the default and
// the light theme (the other themes in accessibility_themes_*.spec.mjs). One page walks it all
// (accessibility_walk.mjs), switching workspaces, and each place, once it has loaded, is checked
// in both themes. The lesser findings are printed, for the record. Then the rail's badge and the
// toasts.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { THEME_GROUPS, themeWalks } from './accessibility_walk.mjs';
import { assert, assertEqual } from './harness.mjs';
import { openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

// With CALDERIX_SCREENSHOTS set, the rail and the recent messages are also pictured at a laptop's
// window sizes (the page's zoom of 1.15).
const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';
const LAPTOPS = [[1366, 768], [1024, 640]];

const fake = await startLogsFake().catch(() => null);

/** What a screen reader is told of the rail's Alarms button, and what the badge shows. */
const alarmsButton = (page) =>
  page.locator('.rail [data-service="alarms"]').evaluate((b) => ({ name: b.getAttribute('aria-label'), badge: b.querySelector('.rail__badge')?.textContent ?? null, hidden: b.querySelector('.rail__badge')?.getAttribute('aria-hidden') }));

export const tests = [
  ...themeWalks(THEME_GROUPS[0], fake),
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
      // The second reload's toast may still be on its way when the list opens (the first one's
      // text was already on screen, so the loop's wait could not tell them apart): wait for both.
      await page.waitForFunction(() => document.querySelectorAll('.toast-history .toast-history__text').length >= 2);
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
