// Settings → Widgets and dragging CloudWatch rows into the split view, against calderix-headless
// whose CloudWatch client talks to the fake AWS endpoint's CloudWatch world. The pins' refresh
// writes into a temporary CALDERIX_WIDGETS_DIR.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';

async function scope() {
  const server = await startFakeAws();
  const dir = mkdtempSync(join(tmpdir(), 'calderix-cw-pins-'));
  writeFileSync(join(dir, 'config'), '[profile test]\nregion = eu-west-1\n');
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDFAKECW\naws_secret_access_key = fake-secret-key\n');
  const widgets = join(dir, 'widgets');
  const s = {
    widgets,
    env: { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL_CLOUDWATCH: server.url, CALDERIX_WIDGETS_DIR: widgets },
    stop() {
      server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  process.on('exit', () => s.stop());
  return s;
}

const fake = await scope().catch(() => null);

const pins = {
  pins: [
    { id: 'p-alarm', kind: 'alarm', profile: 'test', region: 'eu-west-1', alarmName: 'A-cpu' },
    { id: 'p-metric', kind: 'metric', profile: 'test', region: 'eu-west-1', label: 'Web CPU', namespace: 'AWS/EC2', metricName: 'CPUUtilization', stat: 'Average', period: 300, dimensions: [{ name: 'InstanceId', value: 'i-0abc' }] },
    { id: 'p-gone', kind: 'metric', profile: 'retired', region: 'us-east-1', namespace: 'AWS/Lambda', metricName: 'Errors', stat: 'Sum', period: 300, dimensions: [] },
  ],
  intervalSeconds: 900,
};

async function waitForFile(path, check, what) {
  const until = Date.now() + 60_000; // a bound for a loaded machine
  let last = null;
  while (Date.now() < until) {
    if (existsSync(path)) {
      last = JSON.parse(readFileSync(path, 'utf8'));
      if (check(last)) return last;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: ${path} is ${JSON.stringify(last)}`);
}

/** Drags a row with the mouse until the drop half named `target` shows, and drops it there. */
async function dragTo(page, row, target) {
  await row.hover();
  await page.mouse.down();
  const start = await box(row, 'dragged row');
  await page.mouse.move(start.x + start.width / 2 + 30, start.y + start.height / 2 + 10, { steps: 5 });
  const half = page.getByText(target, { exact: true });
  await half.waitFor();
  const b = await box(half, target);
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 5 });
  await page.mouse.up();
}

export const tests = [
  {
    name: 'Settings → Widgets: the pins with their status, rename, remove, the interval and open',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1300, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await openWorkspace(page, host, 'alarms', { 'calderix.widgetPins.v1': JSON.stringify(pins) });
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      const section = page.getByRole('group', { name: 'Widgets' });
      await section.scrollIntoViewIfNeeded();
      const list = section.getByRole('list', { name: 'Pinned metrics and alarms' });
      const rows = list.getByRole('listitem');
      assertEqual(await rows.count(), 3, 'one line per pin');
      assertEqual(await rows.locator('.widget-pins__label').allTextContents(), ['A-cpu', 'Web CPU', 'Errors'], 'labels, the default label for pins without one');
      assertEqual(await rows.locator('.widget-pins__scope').allTextContents(), ['test · eu-west-1', 'test · eu-west-1', 'retired · us-east-1'], 'profile and region under each');
      await rows.nth(2).getByText('Profile not in ~/.aws, not read').waitFor();
      // The back end reads the pins of known profiles at once; their status comes back.
      await rows.nth(0).getByText('In alarm').waitFor({ timeout: 15000 });
      await rows.nth(1).locator('.widget-pins__status').filter({ hasNotText: 'Waiting for the first read' }).waitFor({ timeout: 15000 });
      const metricFile = await waitForFile(join(fake.widgets, 'metrics.json'), (f) => f.pins?.length === 1, 'the metric pin read');
      assertEqual(metricFile.pins[0].id, 'p-metric', 'only the pin of a known profile is read');
      const hint = section.getByText(/^While Calderix is running, even with its window closed: 2 pins in 1 profile\/region pair/);
      await hint.waitFor();
      assert((await hint.textContent()).includes('About 5,760 metrics a month, about US$0.06'), 'the cost of two pins every 15 min');
      assert((await hint.textContent()).includes(', plus 2,880 DescribeAlarms calls (free tier).'), 'the alarm pin adds its DescribeAlarms calls');

      // Layout: icon, label and scope, status, then the buttons, on one line per pin.
      const row = await box(rows.nth(1), 'pin row');
      const label = await box(rows.nth(1).locator('.widget-pins__label'), 'label');
      const status = await box(rows.nth(1).locator('.widget-pins__status'), 'status');
      const open = await box(rows.nth(1).getByRole('button', { name: 'Open' }), 'open button');
      assert(label.x < status.x && status.x + status.width <= open.x + 1, 'label, status and buttons left to right');
      assert(open.y >= row.y && open.y + open.height <= row.y + row.height + 1, 'the buttons sit inside their row');
      const legend = await box(section.locator('legend'), 'legend');
      assert(row.y > legend.y, 'the list sits under the section title');
      await page.screenshot({ path: join(tmpdir(), 'calderix-settings-widgets.png') });

      // Rename through the widget-pin dialog.
      await rows.nth(1).getByRole('button', { name: 'Rename Web CPU' }).click();
      const dialog = page.getByRole('dialog', { name: 'Rename widget pin' });
      await dialog.getByText('AWS/EC2 · CPUUtilization').waitFor();
      await dialog.getByLabel('Label (optional)').fill('Front CPU');
      await dialog.getByRole('button', { name: 'Save' }).click();
      await rows.nth(1).locator('.widget-pins__label').getByText('Front CPU').waitFor();

      // Remove, then read every 30 minutes: the settings change and the hint follows.
      await rows.nth(2).getByRole('button', { name: 'Remove Errors from widgets' }).click();
      await list.getByText('Errors').waitFor({ state: 'detached' });
      await section.getByRole('group', { name: 'Read pinned metrics every' }).getByRole('button', { name: '30 min' }).click();
      await section.getByText(/About 2,880 metrics a month/).waitFor();
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.widgetPins.v1')));
      assertEqual([stored.intervalSeconds, stored.pins.map((p) => p.label ?? p.alarmName ?? p.metricName)], [1800, ['A-cpu', 'Front CPU']], 'stored settings');
      await waitForFile(join(fake.widgets, 'metrics.json'), (f) => f.intervalSeconds === 1800, 'the new interval pushed');

      // Open a metric pin: Settings closes and CloudWatch shows it as a one-chart dashboard.
      await rows.nth(1).getByRole('button', { name: 'Open' }).click();
      const pinned = page.locator('[data-workspace="cloudwatch"] [data-open-dashboard="Front CPU"]');
      await pinned.getByText('Widget pin').waitFor();
      await pinned.locator('.recharts-line-curve').first().waitFor({ timeout: 15000 });

      // Open an alarm pin: the Alarms page shows that alarm.
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      await rows.nth(0).getByRole('button', { name: 'Open' }).click();
      await page.locator('[data-workspace="alarms"] [data-detail="A-cpu"]').waitFor();
      assert(!(await section.isVisible()), 'settings closed');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Settings → Alarm notifications: what is watched, how often, and each target status',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1300, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await openWorkspace(page, host, 'alarms');
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      const section = page.getByRole('group', { name: 'Alarm notifications' });
      await section.scrollIntoViewIfNeeded();
      const calls = (n) => `one DescribeAlarms call each per check: about ${n} calls a month.`;
      await section.getByText(new RegExp(`^1 profile/region pair, ${calls('43,200')}`)).waitFor();
      // The watch's first pass comes back as a status line.
      const status = section.getByRole('list', { name: 'Status' }).getByRole('listitem');
      await status.getByText('3 firing').waitFor({ timeout: 15000 });
      assertEqual(await status.locator('.mono').textContent(), 'test', 'the profile');
      assertEqual(await status.locator('.widget-pins__scope').textContent(), 'eu-west-1', 'the default region the watch resolved');
      // Measured again until the section has settled where the scroll left it.
      let dot;
      let words;
      for (let tries = 0; tries < 50; tries++) {
        dot = await box(status.locator('.watch__dot'), 'dot');
        words = await box(status.getByText('3 firing'), 'status words');
        if (dot.x < words.x && Math.abs(dot.y + dot.height / 2 - (words.y + words.height / 2)) < 4) break;
        await page.waitForTimeout(100);
      }
      assert(dot.x < words.x && Math.abs(dot.y + dot.height / 2 - (words.y + words.height / 2)) < 4, `the dot before the words, on their line (${JSON.stringify([dot, words])})`);
      assertEqual(await status.locator('.watch__dot').getAttribute('class'), 'watch__dot watch__dot--red', 'red with firing alarms');
      await page.screenshot({ path: join(tmpdir(), 'calderix-settings-alarm-watch-status.png') });

      await section.getByRole('group', { name: 'Check every' }).getByRole('button', { name: '5 min' }).click();
      await section.getByText(new RegExp(`^1 profile/region pair, ${calls('8,640')}`)).waitFor();
      await section.getByRole('combobox', { name: 'Add region' }).click();
      await page.getByRole('option', { name: /^us-east-1/ }).click();
      await section.getByRole('button', { name: 'Stop watching us-east-1' }).waitFor();
      await section.getByRole('group', { name: 'Profiles to watch' }).getByRole('button', { name: 'Choose profiles' }).click();
      const only = section.getByRole('checkbox', { name: 'test' });
      assert(await only.isChecked(), 'choosing starts with the first profile');
      await only.uncheck();
      await section.getByText('Pick at least one profile.').waitFor();
      await section.getByText('Nothing to watch with these settings.').waitFor();
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.alarmWatch.v1')));
      assertEqual([stored.intervalSeconds, stored.regions, stored.profiles], [300, ['us-east-1'], []], 'stored as chosen');

      await section.getByRole('group', { name: 'Which alarms' }).getByRole('button', { name: 'Only alarms I pick' }).click();
      await section.getByText('None yet. Open an alarm on the Alarms page and choose Notify me.').waitFor();
      const test = section.getByRole('button', { name: 'Send test notification' });
      assert((await box(test, 'test button')).width < 300, 'the test button is as wide as its words');
      await test.click();
      await page.screenshot({ path: join(tmpdir(), 'calderix-settings-alarm-watch.png') });
      await section.getByRole('checkbox', { name: 'Notify me when CloudWatch alarms trip' }).uncheck();
      assertEqual(await section.getByRole('group', { name: 'Which alarms' }).count(), 0, 'the rest hides when off');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Settings → Widgets: nothing pinned',
    host: { env: fake ? fake.env : {} },
    async run({ page, host }) {
      await openWorkspace(page, host, 'alarms');
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      const section = page.getByRole('group', { name: 'Widgets' });
      await section.getByText(/^Nothing is pinned, so nothing is read in the background\./).waitFor();
      await section.getByText('Nothing is read until something is pinned.').waitFor();
      assertEqual(await section.getByRole('list').count(), 0, 'no list');
    },
  },
  {
    name: 'Alarms: an alarm row dragged into the split view',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1500, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'alarms');
      await ws.locator('[data-alarm="A-cpu"]').click();
      await ws.locator('[data-detail="A-cpu"]').waitFor();

      // Drag b-disk over the page: the drop halves appear; dropping right opens it beside.
      await dragTo(page, ws.locator('[data-alarm="b-disk"]').first(), 'Open on the right');
      const host2 = page.locator('.split-host').filter({ has: page.locator('[data-detail="b-disk"]') });
      await host2.locator('[data-detail="b-disk"]').waitFor();
      const paneBoxes = [];
      for (const pane of await host2.locator('.split-host__pane').all()) paneBoxes.push(await box(pane, 'pane'));
      assertEqual(paneBoxes.length, 2, 'two panes');
      const left = await box(host2.locator('[data-detail="A-cpu"]'), 'left detail');
      const right = await box(host2.locator('[data-detail="b-disk"]'), 'right detail');
      assert(right.x >= left.x + left.width - 1, 'b-disk opened on the right of A-cpu');
      assert(Math.abs(paneBoxes[0].width - paneBoxes[1].width) < paneBoxes[0].width * 0.6, 'both panes have room');
      await page.screenshot({ path: join(tmpdir(), 'calderix-alarms-split.png') });
      await host2.getByRole('button', { name: 'Close right pane' }).click();
      await host2.locator('[data-detail="b-disk"]').waitFor({ state: 'detached' });

      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'CloudWatch: a dashboard row dragged into the split view',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1500, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const cw = await openWorkspace(page, host, 'cloudwatch');
      await cw.locator('[data-dashboard="Alpha"]').click();
      await cw.locator('[data-open-dashboard="Alpha"]').waitFor();
      await dragTo(page, cw.locator('[data-dashboard="beta"]').first(), 'Open on the right');
      await page.locator('[data-open-dashboard="beta"]').waitFor();
      const alpha = await box(page.locator('[data-open-dashboard="Alpha"]'), 'Alpha');
      const beta = await box(page.locator('[data-open-dashboard="beta"]'), 'beta');
      assert(beta.x >= alpha.x + alpha.width - 1, 'beta beside Alpha');
      await page.screenshot({ path: join(tmpdir(), 'calderix-dashboards-split.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];
