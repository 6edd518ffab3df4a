// The network panel against calderix-headless whose AWS calls go to the fake AWS endpoint
// (AWS_ENDPOINT_URL): the EC2 workspace's calls appear live, the filter and the details.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { assert, assertEqual, box } from './harness.mjs';

async function startFake() {
  const server = await startFakeAws();
  const dir = mkdtempSync(join(tmpdir(), 'calderix-aws-'));
  writeFileSync(join(dir, 'config'), '[profile test]\nregion = eu-west-1\n');
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n');
  return {
    server,
    env: { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL: server.url },
    stop() {
      server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

let fake = null;
process.on('exit', () => fake?.stop());

async function openWithEc2(page, host, { limit } = {}) {
  await page.addInitScript((l) => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 'ec2');
    localStorage.setItem('calderix_last_aws_profile', 'test');
    if (l !== undefined) localStorage.setItem('calderix_network_log_limit', String(l));
  }, limit);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
  await page.locator('[data-workspace="ec2"]').waitFor();
}

const panel = (page) => page.getByRole('region', { name: 'Network' });
const rows = (page) => panel(page).locator('[data-entry-id]');

export const tests = [
  {
    name: 'Network: EC2 calls appear, "500" filters, the opened entry stays while traffic flows',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      await openWithEc2(page, host);
      await page.locator('[data-workspace="ec2"] [data-instance]').first().waitFor();
      await page.getByRole('button', { name: 'Network requests' }).click();
      await panel(page).waitFor();
      // The permission check's STS and IAM calls share the list; the filter keeps the EC2 list
      // calls in the panel's few visible rows whatever else the start-up sent.
      await panel(page).getByRole('searchbox', { name: 'Filter requests' }).fill('DescribeInstances');
      const describe = rows(page).filter({ hasText: 'DescribeInstances' }).first();
      await describe.waitFor();
      assert((await describe.textContent()).includes('200'), 'the list call answered 200');
      const rowsBefore = await rows(page).count();

      // Layout: below the work area, as wide as the main column, the stored default height.
      const p = await box(panel(page), 'network panel');
      const area = await box(page.locator('.app__area'), 'work area');
      assert(p.y >= area.y + area.height - 1, `the panel sits below the work area (${p.y} vs ${area.y + area.height})`);
      assert(Math.abs(p.height - 300) <= 1, `default height 300 (${p.height})`);
      assert(Math.abs(p.width - area.width) <= 1, 'as wide as the main column');

      // Open the entry; more traffic must not move the details away from it.
      await describe.click();
      const details = page.getByRole('region', { name: 'request details', exact: true });
      await details.getByRole('heading', { name: 'DescribeInstances' }).waitFor();
      const openedId = await describe.getAttribute('data-entry-id');
      await details.getByText('Response headers').waitFor();
      await details.getByText('text/xml;charset=UTF-8').waitFor();
      const invocationBefore = await details.locator('dt:text-is("Invocation ID") + dd').textContent();
      await fake.server.control('POST', '/faults', { kind: 'serverError', status: 500, operation: 'DescribeInstances', count: 3 });
      await page.locator('[data-workspace="ec2"]').getByRole('button', { name: 'Refresh' }).first().click();
      await rows(page).filter({ hasText: '500' }).first().waitFor({ timeout: 15000 });
      await page.waitForFunction((n) => document.querySelectorAll('[data-entry-id]').length > n, rowsBefore);
      assertEqual(await details.locator('dt:text-is("Invocation ID") + dd').textContent(), invocationBefore, 'the details stay on the opened entry');
      assertEqual(await panel(page).locator(`[data-entry-id="${openedId}"]`).getAttribute('aria-selected'), 'true', 'its row stays selected');

      // The retries have all been answered before the filter goes in, so the list holds still.
      await page.waitForFunction(() => {
        const els = [...document.querySelectorAll('[data-entry-id]')];
        return els.filter((e) => e.textContent.includes('500')).length >= 3;
      }, null, { timeout: 15000 });
      await panel(page).getByRole('searchbox', { name: 'Filter requests' }).fill('500');
      await page.waitForFunction(() => /^\d+ of \d+$/.test(document.querySelector('.network-panel__count')?.textContent ?? ''));
      assert(/^\d+ of \d+$/.test(await panel(page).locator('.network-panel__count').textContent()), 'the count says "<shown> of <n>"');
      const read = await rows(page).evaluateAll((els) => els.map((e) => [e.getAttribute('data-entry-id'), e.textContent, e.querySelector('[role="gridcell"], [role="cell"]')?.textContent ?? '']));
      const statuses = read.map(([, , status]) => status);
      assert(statuses.includes('500'), `a 500 is shown (${statuses})`);
      // The filter also searches the request id and the error, which the row does not show (the
      // fake answers random request ids, a few of which hold "500"): such a row has it in its details.
      for (const [id, text, status] of read) {
        if (status === '500' || text.includes('500')) continue;
        await panel(page).locator(`[data-entry-id="${id}"]`).click();
        const requestId = await details.locator('dt:text-is("Request ID") + dd').textContent();
        const notice = (await details.locator('.notice').allTextContents()).join(' ');
        assert(requestId.includes('500') || notice.includes('500'), `entry ${id} matches "500" (${text} · ${requestId} · ${notice})`);
      }
      await page.screenshot({ path: join(tmpdir(), 'calderix-network-panel.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Network: with the limit Off the panel says recording is off',
    async run({ page, host }) {
      await openWithEc2(page, host, { limit: 0 });
      await page.locator('[data-workspace="ec2"] [data-instance]').first().waitFor();
      await page.getByRole('button', { name: 'Network requests' }).click();
      await panel(page).getByText('Network recording is off').waitFor();
      assert(await panel(page).getByText('Turn it on in Settings → Network log by choosing a memory limit.').isVisible(), 'how to turn it on');
      assertEqual(await rows(page).count(), 0, 'an empty list');
      await page.getByRole('button', { name: 'Close network panel' }).click();
      assertEqual(await panel(page).count(), 0, 'closed');
    },
  },
  {
    name: 'Network: Off in Settings → Network log stops the recording at once',
    async run({ page, host }) {
      await openWithEc2(page, host);
      await page.locator('[data-workspace="ec2"] [data-instance]').first().waitFor();
      await page.getByRole('button', { name: 'Settings' }).click();
      const section = page.getByRole('group', { name: 'Network log', exact: true });
      await section.scrollIntoViewIfNeeded();
      const limits = section.getByRole('group', { name: 'Network log memory limit' });
      assertEqual(await limits.getByRole('button').allTextContents(), ['Off', '5 MB', '25 MB', '50 MB', '100 MB', '1 GB'], 'the choices');
      assertEqual(await limits.getByRole('button', { pressed: true }).textContent(), '5 MB', 'the default limit');
      const l = await box(limits, 'limit choices');
      assert(l.height < 40, `the choices sit on one line: ${JSON.stringify(l)}`);
      await limits.getByRole('button', { name: 'Off' }).click();
      await section.getByText('Off: requests are not recorded and the panel stays empty.').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-network-settings.png') });
      await page.getByRole('button', { name: 'Close settings' }).click();
      await page.getByRole('button', { name: 'Network requests' }).click();
      await panel(page).getByText('Network recording is off').waitFor();
    },
  },
];

fake = await startFake().catch(() => null);
for (const t of tests) t.host = { env: fake ? fake.env : {} };
