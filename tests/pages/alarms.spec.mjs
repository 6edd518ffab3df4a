// The Alarms workspace against calderix-headless, whose CloudWatch client talks to the fake AWS
// endpoint's CloudWatch world (tests/fakes/aws/services/monitoring_world.mjs) through
// AWS_ENDPOINT_URL_CLOUDWATCH. The widget files land in a temporary CALDERIX_WIDGETS_DIR, which
// shows what the alarm watch was told.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';

/** The fake endpoint and one profile "test" in `region`, with its own widget folder. */
async function cloudWatchScope(region) {
  const server = await startFakeAws();
  const dir = mkdtempSync(join(tmpdir(), 'calderix-cw-'));
  writeFileSync(join(dir, 'config'), `[profile test]\nregion = ${region}\n`);
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDFAKECW\naws_secret_access_key = fake-secret-key\n');
  const widgets = join(dir, 'widgets');
  const scope = {
    widgets,
    env: {
      AWS_CONFIG_FILE: join(dir, 'config'),
      AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'),
      AWS_ENDPOINT_URL_CLOUDWATCH: server.url,
      CALDERIX_WIDGETS_DIR: widgets,
    },
    requests: server.requests,
    stop() {
      server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  process.on('exit', () => scope.stop());
  return scope;
}

/** Waits until widgets/alarms.json satisfies the check; answers its contents. */
function alarmsFile(widgets, check, what) {
  return waitForFile(join(widgets, 'alarms.json'), check, what);
}

/** Waits until a widget file satisfies the check; answers its contents. */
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

const west = await cloudWatchScope('eu-west-1').catch(() => null);
const north = await cloudWatchScope('eu-north-1').catch(() => null);
const big = await cloudWatchScope('ca-central-1').catch(() => null);
const beyond = await cloudWatchScope('eu-south-1').catch(() => null);

const SHOTS = [
  { width: 1024, height: 640 },
  { width: 1366, height: 768 },
];

export const tests = [
  {
    name: 'Alarms: the list, an alarm with its chart and history, muting pushed to the watch, a widget pin',
    host: { env: west ? west.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'alarms');
      const rows = ws.locator('[data-alarm]');
      await rows.first().waitFor();
      const names = await rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-alarm')));
      assertEqual(new Set(names.slice(0, 3)), new Set(['A-cpu', 'a-cpu', 'composite-web']), 'alarms in ALARM first');
      assertEqual(names.length, 11, 'every named alarm');

      // The watch covers every profile at start: three alarms fire in eu-west-1.
      const first = await alarmsFile(west.widgets, (f) => f.state === 'watching' && f.firing === 3, 'the first pass');
      assertEqual(first.targets, [{ profile: 'test', region: 'eu-west-1', firing: 3, authExpired: false, failed: false }], 'one target');
      const banner = ws.getByLabel('Firing across profiles');
      await banner.getByText('composite-web').waitFor();

      await ws.getByRole('searchbox', { name: 'Filter alarms' }).fill('cpu');
      assertEqual(await rows.count(), 2, 'two names hold "cpu"');
      await ws.locator('[data-alarm="A-cpu"]').click();
      const detail = ws.locator('[data-detail="A-cpu"]');
      await detail.getByText('Average CPUUtilization > 80 for 2 of 3 × 5 min').waitFor();
      await detail.getByText('Alarm updated from OK to ALARM (0)').waitFor();
      const line = detail.locator('[data-chart="alarm-metric"] .recharts-line-curve');
      await line.first().waitFor({ timeout: 15000 });
      await detail.getByText('threshold 80').waitFor();
      const chart = await box(detail.locator('[data-chart="alarm-metric"]'), 'the chart');
      assert(chart.width > 400 && chart.height >= 150, `the chart has room: ${JSON.stringify(chart)}`);
      // The last time label is drawn whole, inside the chart.
      const edge = await detail.locator('[data-chart="alarm-metric"]').evaluate((el) => {
        const svg = el.querySelector('svg.recharts-surface').getBoundingClientRect();
        const labels = [...el.querySelectorAll('.recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value')].map((t) => t.getBoundingClientRect());
        return { labels: labels.length, over: Math.max(...labels.map((r) => r.right)) - svg.right };
      });
      assert(edge.labels > 0 && edge.over <= 0.5, `the time labels end inside the chart: ${JSON.stringify(edge)}`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-alarms-detail.png') });

      // Mute: the setting changes, the watch is told and stops counting the alarm.
      await detail.getByRole('button', { name: 'Notifying' }).click();
      await detail.getByRole('button', { name: 'Muted' }).waitFor();
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.alarmWatch.v1')));
      assertEqual(stored.muted, [{ profile: 'test', region: 'eu-west-1', name: 'A-cpu' }], 'muted in the settings');
      await alarmsFile(west.widgets, (f) => f.firing === 2, 'after muting');
      await banner.getByText('A-cpu', { exact: true }).waitFor({ state: 'detached' });
      await detail.getByRole('button', { name: 'Muted' }).click();
      await alarmsFile(west.widgets, (f) => f.firing === 3, 'after unmuting');
      // Mute from the firing panel by keyboard: its row goes, and the focus goes on to the row in
      // its place, not to the page.
      await banner.getByText('A-cpu', { exact: true }).waitFor();
      await banner.getByRole('button', { name: 'Mute A-cpu', exact: true }).focus();
      await page.keyboard.press('Enter');
      await banner.getByText('A-cpu', { exact: true }).waitFor({ state: 'detached' });
      await page.waitForFunction(() => !!document.activeElement?.closest('.alarms__firing') && document.activeElement.matches('.alarms__firing-row, .alarms__firing-head button'), null, { timeout: 5_000 });
      await detail.getByRole('button', { name: 'Muted' }).click();
      await alarmsFile(west.widgets, (f) => f.firing === 3, 'after unmuting again');

      // Pinned to a widget: the refresh starts at once and writes widgets/alarm-pins.json.
      await detail.getByRole('button', { name: 'Add to widget' }).click();
      const pinDialog = page.getByRole('dialog', { name: 'Add to widget' });
      await pinDialog.getByText(/reads this alarm’s state and its metric every 15 min/).waitFor();
      await pinDialog.getByRole('button', { name: 'Add to widget' }).click();
      await detail.getByRole('button', { name: 'On a widget: click to remove it from widgets' }).waitFor();
      const pins = await waitForFile(join(west.widgets, 'alarm-pins.json'), (f) => f.pins.length === 1, 'the first refresh');
      assertEqual([pins.intervalSeconds, pins.pins[0].alarmName, pins.pins[0].state, pins.pins[0].threshold], [900, 'A-cpu', 'ALARM', 80], 'the pinned alarm');
      assert(pins.pins[0].points.length > 0 && pins.pins[0].latest !== null, 'with its metric');

      // The composite alarm: a rule, no chart.
      await ws.getByRole('searchbox', { name: 'Filter alarms' }).fill('');
      await ws.locator('[data-alarm="composite-web"]').click();
      const composite = ws.locator('[data-detail="composite-web"]');
      await composite.getByText('ALARM("A-cpu") OR ALARM("b-disk")').waitFor();
      assertEqual(await composite.locator('[data-chart]').count(), 0, 'no chart for a composite alarm');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Alarms: a region without alarms, watched with nothing firing',
    host: { env: north ? north.env : {} },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'alarms');
      await ws.getByText('No CloudWatch alarms in this region.').waitFor();
      const file = await alarmsFile(north.widgets, (f) => f.state === 'watching', 'the first pass');
      assertEqual(file.firing, 0, 'nothing firing');
      assertEqual(file.targets, [{ profile: 'test', region: 'eu-north-1', firing: 0, authExpired: false, failed: false }], 'the profile is watched');
      await ws.getByText(/^Nothing firing\. Checked /).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-alarms-empty.png') });
    },
  },
  {
    name: 'Alarms: 20,000 alarms counted whole, 2,000 firing drawn as a virtual list',
    host: { env: big ? { ...big.env, CALDERIX_TEST_PAGE_ZOOM: '1' } : {} },
    browser: { viewport: SHOTS[0] },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'alarms');
      await ws.locator('.scope-line', { hasText: '20,000' }).waitFor({ timeout: 60_000 });
      assertEqual(await ws.getByText(/more exist/).count(), 0, 'every alarm was read');
      const banner = ws.getByLabel('Firing across profiles');
      await alarmsFile(big.widgets, (f) => f.state === 'watching' && f.firing === 2000, 'the first pass');
      await banner.locator('.alarms__firing-row').first().waitFor();
      const drawn = await page.evaluate(() => ({
        rows: document.querySelectorAll('.alarms__firing-row').length,
        alarms: document.querySelectorAll('[data-alarm]').length,
        nodes: document.getElementsByTagName('*').length,
      }));
      assert(drawn.rows > 0 && drawn.rows < 60, `a few firing rows drawn: ${JSON.stringify(drawn)}`);
      assert(drawn.alarms < 80, `a few alarm rows drawn: ${JSON.stringify(drawn)}`);
      assert(drawn.nodes < 3000, `the page stays small: ${JSON.stringify(drawn)}`);
      // The last firing alarm is reached by scrolling the banner's list.
      const list = banner.locator('.alarms__firing-list');
      await list.evaluate((el) => { el.scrollTop = el.scrollHeight; });
      await banner.getByText('alarm-19990', { exact: true }).waitFor();
      for (const size of SHOTS) {
        await page.setViewportSize(size);
        await page.screenshot({ path: join(process.env.CALDERIX_SCREENSHOTS || tmpdir(), `calderix-alarms-count-${size.width}.png`) });
      }
    },
  },
  {
    name: 'Alarms: a region with more alarms than the list reads says more exist',
    host: { env: beyond ? beyond.env : {} },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'alarms');
      await ws.locator('.scope-line', { hasText: '50,000+' }).waitFor({ timeout: 90_000 });
      const list = ws.getByRole('listbox', { name: 'CloudWatch alarms' });
      await list.evaluate((el) => { el.scrollTop = el.scrollHeight; });
      await ws.getByText('Showing the first 50,000 alarms; more exist.').waitFor();
    },
  },
];
