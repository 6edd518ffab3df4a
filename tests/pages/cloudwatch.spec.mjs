// The CloudWatch dashboards workspace and the EC2 monitoring charts against calderix-headless,
// whose CloudWatch (and EC2) clients talk to the fake AWS endpoint.
import { rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';

async function scope() {
  const server = await startFakeAws();
  const profile = testProfile('AKIDFAKECW', 'fake-secret-key');
  const widgets = join(tmpdir(), `calderix-cw-widgets-${process.pid}`);
  const s = {
    env: { ...profile.env, AWS_ENDPOINT_URL_CLOUDWATCH: server.url, AWS_ENDPOINT_URL_EC2: server.url, CALDERIX_WIDGETS_DIR: widgets },
    stop() {
      server.stop();
      profile.remove();
      rmSync(widgets, { recursive: true, force: true });
    },
  };
  process.on('exit', () => s.stop());
  return s;
}

const fake = await scope().catch(() => null);

export const tests = [
  {
    name: 'CloudWatch: an AWS dashboard with metric, text and alarm widgets',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'cloudwatch');
      await ws.locator('[data-dashboard="Alpha"]').click();
      const grid = ws.locator('.cw-grid');
      await grid.waitFor();
      assertEqual(await grid.locator('[data-widget]').evaluateAll((els) => els.map((e) => e.getAttribute('data-widget'))), ['metric', 'text', 'alarm'], 'three widgets in grid order');
      await grid.locator('.recharts-line-curve').first().waitFor({ timeout: 15000 });
      await grid.getByText('Runbook').waitFor();
      await grid.getByText('Restart the web tier first.').waitFor();
      await grid.locator('[data-widget="alarm"]').getByText('In alarm').waitFor();
      const metric = await box(grid.locator('[data-widget="metric"]'), 'metric widget');
      const text = await box(grid.locator('[data-widget="text"]'), 'text widget');
      const alarm = await box(grid.locator('[data-widget="alarm"]'), 'alarm widget');
      assert(Math.abs(metric.y - text.y) < 2 && text.x > metric.x + metric.width - 2, 'metric and text side by side');
      assert(alarm.y >= metric.y + metric.height - 2 && alarm.width > metric.width * 1.8, 'the alarm widget spans the row below');
      assert(Math.abs(metric.height - (6 * 34 + 5 * 8)) < 3, `six rows high: ${metric.height}`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-cloudwatch-aws.png') });

      // Starred, it is listed among the favourites and opens from there.
      await ws.getByRole('button', { name: 'Add to favourites' }).click();
      const star = page.getByRole('dialog', { name: 'Add favourite' });
      await star.getByText('Opens in profile test · eu-west-1, from any profile.').waitFor();
      await star.getByRole('button', { name: 'Add favourite' }).click();
      await ws.getByRole('button', { name: 'Remove from favourites' }).waitFor();
      await ws.locator('[data-dashboard="beta"]').click();
      await ws.locator('[data-open-dashboard="beta"]').waitFor();
      await ws.getByRole('button', { name: 'Dashboard Alpha' }).click();
      await ws.locator('[data-open-dashboard="Alpha"]').waitFor();
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'CloudWatch: a dashboard built on this machine, a widget removed',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'cloudwatch');
      await ws.locator('[data-dashboard="Alpha"]').waitFor();
      await ws.getByRole('button', { name: 'New dashboard' }).first().click();
      const named = page.getByRole('dialog', { name: 'New dashboard' });
      await named.getByLabel('Name').fill('api-latency');
      await named.getByRole('button', { name: 'Create' }).click();
      await ws.locator('[data-open-dashboard="api-latency"]').getByText('No widgets yet').waitFor();

      await ws.getByRole('button', { name: 'Add widget' }).click();
      const add = page.getByRole('dialog', { name: 'Add widget' });
      await add.getByRole('searchbox', { name: 'Search metrics' }).fill('cpu');
      await add.getByRole('group', { name: 'Metrics' }).getByRole('checkbox').first().check();
      await add.getByRole('button', { name: 'Add widget' }).click();
      await add.waitFor({ state: 'detached' });
      await ws.getByRole('button', { name: 'Add widget' }).click();
      await add.getByRole('button', { name: 'Alarms' }).click();
      await add.locator('label', { hasText: /^A-cpuMetric/ }).getByRole('checkbox').check();
      await add.getByRole('button', { name: 'Add widget' }).click();
      const grid = ws.locator('.cw-grid');
      await grid.locator('[data-widget="alarm"]').getByText('In alarm').waitFor();
      await grid.locator('.recharts-line-curve').first().waitFor({ timeout: 15000 });
      const metric = await box(grid.locator('[data-widget="metric"]'), 'metric widget');
      const alarm = await box(grid.locator('[data-widget="alarm"]'), 'alarm widget');
      assert(Math.abs(metric.y - alarm.y) < 2 && alarm.width < metric.width, 'the 6-wide alarm widget beside the 12-wide metric widget');
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.cloudwatch.dashboards.v1')));
      assertEqual(stored.map((d) => [d.name, d.profile, d.region]), [['api-latency', 'test', 'eu-west-1']], 'kept on this machine');
      assertEqual(JSON.parse(stored[0].body).widgets.map((w) => w.type), ['metric', 'alarm'], 'two widgets in the body');
      await page.screenshot({ path: join(tmpdir(), 'calderix-cloudwatch-local.png') });

      await grid.locator('[data-widget="metric"]').getByRole('button', { name: 'Remove widget' }).click();
      await grid.locator('[data-widget="metric"]').waitFor({ state: 'detached' });
      const after = JSON.parse(JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.cloudwatch.dashboards.v1')))[0].body);
      assertEqual(after.widgets.map((w) => [w.type, w.x, w.y]), [['alarm', 12, 0]], 'the alarm widget stays where it was');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'EC2: the monitoring tab charts the instance',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'ec2');
      await ws.locator('[data-instance="i-0123456789abcdef0"]').click();
      await ws.getByRole('tab', { name: 'Monitoring' }).click();
      await ws.locator('.recharts-line-curve').first().waitFor({ timeout: 15000 });
      assertEqual(await ws.locator('.notice').count(), 0, 'no failure notice');
      await page.screenshot({ path: join(tmpdir(), 'calderix-ec2-monitoring.png') });
    },
  },
];

for (const t of tests) t.host = { env: fake ? fake.env : {} };
