// The EC2 workspace against calderix-headless, whose EC2 client talks to the fake AWS
// endpoint's EC2 world (tests/fakes/aws) through AWS_ENDPOINT_URL_EC2 and a temporary AWS
// configuration.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { assert, assertEqual, assertNear, box, clippedTexts } from './harness.mjs';

async function startFakeEc2() {
  const server = await startFakeAws(['--settle-after', '2']);
  const dir = mkdtempSync(join(tmpdir(), 'calderix-aws-'));
  writeFileSync(join(dir, 'config'), '[profile test]\nregion = eu-west-1\n');
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n');
  return {
    url: server.url,
    env: { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL_EC2: server.url },
    fault: server.failNext,
    requests: server.requests,
    /** Forgets faults, recorded requests and instance state. */
    reset: server.reset,
    stop() {
      server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

let fake = null;
async function fakeEc2() {
  fake ??= await startFakeEc2();
  return fake;
}
process.on('exit', () => fake?.stop());

// The EC2 workspace opens at start with the profile "test" chosen; following polls fast.
async function openEc2(page, host, { profile = 'test' } = {}) {
  await page.addInitScript((p) => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 'ec2');
    if (p) localStorage.setItem('calderix_last_aws_profile', p);
    window.__calderixTimers = { ec2: { followIntervalMs: 150 } };
  }, profile);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
  await page.locator('[data-workspace="ec2"]').waitFor();
}

const list = (page) => page.locator('[data-workspace="ec2"] .ec2__list');

export const tests = [
  {
    name: 'EC2: the list, a filter, the detail tabs and a stop followed to stopped',
    host: { env: {} },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await openEc2(page, host);
      const items = list(page).locator('[data-instance]');
      await items.first().waitFor();
      assertEqual(await items.evaluateAll((els) => els.map((e) => e.getAttribute('data-instance'))),
        ['i-0bbbbbbbbbbbbbbb1', 'i-0123456789abcdef0', 'i-0abcdef0123456789', 'i-00000000000000abc'], 'sorted by name, terminated hidden, unnamed last');
      assert(await list(page).getByRole('button', { name: 'All 4' }).isVisible(), 'counts after hiding terminated');

      await list(page).getByRole('searchbox', { name: 'Filter by name, ID, IP, type, state' }).fill('WORK');
      assertEqual(await items.count(), 1, 'one instance matches "WORK"');
      await list(page).getByRole('searchbox').fill('');
      await list(page).getByRole('button', { name: /^Stopped/ }).click();
      assertEqual(await items.count(), 1, 'the stopped one');
      assertEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.ec2.listFilter.v1'))).state, 'stopped', 'stored at once');
      await list(page).getByRole('button', { name: /^All/ }).click();

      await list(page).locator('[data-instance="i-0123456789abcdef0"]').click();
      const main = page.locator('.ec2__main');
      await main.getByText('arn:aws:ec2:eu-west-1:123456789012:instance/i-0123456789abcdef0').waitFor();
      assert(await main.getByText('2 (1 cores × 2 threads)').isVisible(), 'vCPU line');
      assert(await main.getByText('3/3 passed').isVisible(), 'status checks summary');

      await main.getByRole('tab', { name: /Networking/ }).click();
      await main.getByText('pl-0123abcd').waitFor();
      assert(await main.getByText('Security group rules (6)').isVisible(), 'six rules');
      await main.getByRole('tab', { name: 'Storage (2)' }).click();
      await main.getByText('vol-0a000000000000001').waitFor();
      await main.getByRole('tab', { name: 'Status checks' }).click();
      await main.getByText('Scheduled events (1)').waitFor();
      await main.getByRole('tab', { name: 'Console output' }).click();
      const consoleText = await main.locator('pre.ec2__console').textContent({ timeout: 10000 });
      assert(consoleText.includes('[  OK  ] Started OpenSSH server.\nweb-1 login:'), `console output decoded: ${JSON.stringify(consoleText)}`);
      await main.getByRole('tab', { name: 'Monitoring' }).click();
      // CloudWatch metric data is not served by this back end yet: the charts say so.
      await main.locator('.notice').first().waitFor();

      await main.getByRole('button', { name: 'Instance state' }).click();
      await page.getByRole('menuitem', { name: 'Stop instance' }).click();
      const strip = main.getByRole('alertdialog', { name: 'Confirm stop' });
      assert((await strip.textContent()).includes('Stop web-1 (i-0123456789abcdef0) with profile test in eu-west-1?'), 'confirmation text');
      await strip.getByRole('button', { name: 'Stop instance' }).click();
      await main.getByText(/^web-1: running → stopping → stopped · \d+ s$/).waitFor({ timeout: 20000 });
      await list(page).locator('[data-instance="i-0123456789abcdef0"] .dot--warning').waitFor();
      const sent = (await (await fakeEc2()).requests()).filter((r) => r.params.Action === 'StopInstances');
      assertEqual(sent.map((r) => r.params.Hibernate), ['false'], 'one stop, not a hibernation');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'EC2: a refused list shows its sentence',
    async run({ page, host }) {
      // The fault lasts for the whole test: the frame's background preload lists EC2 instances
      // too, and whichever of the two asks first must not take the only refusal.
      const f = await fakeEc2();
      await f.fault('DescribeInstances', 'UnauthorizedOperation', 1000);
      try {
        await openEc2(page, host);
        await list(page).getByText('This AWS profile lacks permission to list EC2 instances. Grant ec2:DescribeInstances.').waitFor();
      } finally {
        await f.reset();
      }
    },
  },
  {
    name: 'EC2: the list beside the detail, both as tall as the window; keys move and open; the title stays',
    browser: { viewport: { width: 1200, height: 800 } },
    async run({ page, host }) {
      await (await fakeEc2()).reset();
      await openEc2(page, host);
      const items = list(page).locator('[data-instance]');
      await items.first().waitFor();
      await list(page).locator('[data-instance="i-0123456789abcdef0"]').click();
      const main = page.locator('.ec2__main');
      await main.getByText('arn:aws:ec2:eu-west-1:123456789012:instance/i-0123456789abcdef0').waitFor();

      const l = await box(list(page), 'instance list');
      const d = await box(main, 'instance detail');
      assert(l.x + l.width <= d.x + 1, `the detail sits beside the list (list ends at ${l.x + l.width}, detail starts at ${d.x})`);
      assertNear(d.y, l.y, 'list and detail start at the same height');
      assertNear(l.y + l.height, 800, 'the list reaches the bottom of the window');
      assertNear(d.y + d.height, 800, 'the detail reaches the bottom of the window');
      assertNear(d.x + d.width, 1200, 'the detail reaches the right edge');
      assert(l.width >= 180 && d.width >= 600, `sensible widths (${l.width}, ${d.width})`);
      assertEqual(await clippedTexts(list(page).locator('.segmented button')), [], 'no filter tab clips its count');
      const tabs = await box(list(page).locator('.segmented'), 'filter tabs');
      assert(tabs.x >= l.x && tabs.x + tabs.width <= l.x + l.width + 0.5, 'the filter tabs fit in the list');

      // The title keeps the open instance when the list reloads.
      const title = page.getByTestId('title-resource');
      assertEqual(await title.textContent(), 'web-1', 'title after opening');
      const f = await fakeEc2();
      const lists = async () => (await f.requests()).filter((r) => r.params.Action === 'DescribeInstances').length;
      const before = await lists();
      await list(page).getByRole('button', { name: 'Refresh' }).click();
      for (let i = 0; i < 600 && (await lists()) === before; i++) await page.waitForTimeout(50);
      assert((await lists()) > before, 'the refresh listed the instances again');
      await page.waitForFunction(() => !document.querySelector('.ec2__list [aria-busy="true"]'));
      assertEqual(await title.textContent(), 'web-1', 'title after a list reload');

      // One Tab stop; arrows move; Enter opens.
      const listbox = list(page).getByRole('listbox', { name: 'Instances' });
      assertEqual(await listbox.locator('[tabindex="0"]').count(), 1, 'one Tab stop in the list');
      await list(page).locator('[data-instance="i-0123456789abcdef0"]').focus();
      await page.keyboard.press('ArrowDown');
      const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-instance'));
      assertEqual(await focused(), 'i-0abcdef0123456789', 'ArrowDown moves to the next instance');
      await page.keyboard.press('Enter');
      await list(page).locator('[aria-selected="true"][data-instance="i-0abcdef0123456789"]').waitFor();
      await main.getByText(/instance\/i-0abcdef0123456789/).first().waitFor();
      await page.keyboard.press('Tab');
      assertEqual(await page.evaluate(() => !!document.activeElement?.closest('[role="listbox"]')), false, 'Tab leaves the list');
    },
  },
  {
    name: 'EC2: with no AWS configuration at all the page says so plainly',
    async run({ page, host }) {
      await openEc2(page, host, { profile: '' });
      let profiles = null;
      try {
        profiles = await host.invoke('list_aws_profiles');
      } catch {
        profiles = null;
      }
      const main = page.locator('.ec2__main');
      if (Array.isArray(profiles?.profiles)) {
        await main.getByText('No AWS configuration found').waitFor();
        await main.getByText(/Calderix found no AWS profiles on this computer/).waitFor();
      } else {
        await main.getByText('Select an AWS profile in the title bar to load instances.').waitFor();
      }
      assert(await list(page).getByText('Choose a profile to begin.').isVisible(), 'the list asks for a profile');
    },
  },
];

// Every host of these flows gets the fake endpoint and the temporary AWS configuration, except
// the last, which runs with no AWS configuration at all.
const fakeReady = await fakeEc2().catch(() => null);
for (const t of tests) {
  const noConfig = t.name.includes('no AWS configuration');
  t.host = { env: fakeReady && !noConfig ? fakeReady.env : { AWS_CONFIG_FILE: '/nonexistent/calderix/config', AWS_SHARED_CREDENTIALS_FILE: '/nonexistent/calderix/credentials' } };
}
