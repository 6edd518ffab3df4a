// The RDS workspace against calderix-headless, whose RDS, CloudWatch and Performance Insights
// clients talk to the fake AWS endpoint (tests/fakes/aws/services/rds.mjs, pi.mjs and
// rds_metrics.mjs) through AWS_ENDPOINT_URL; and the Tunnels page's RDS picker on the same list.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';

async function until(what, check, tries = 300) {
  for (let i = 0; i < tries; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`${what}: never happened`);
}

let world = null;

async function setUp() {
  const fake = await startFakeAws();
  const profile = testProfile('AKIDEXAMPLE', 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY');
  const stop = () => {
    fake.stop();
    profile.remove();
  };
  process.on('exit', stop);
  return { fake, env: { ...profile.env, AWS_ENDPOINT_URL: fake.url }, stop };
}

const operations = async (service) => (await world.fake.requests()).filter((r) => r.service === service).map((r) => r.operation);

export const tests = [
  {
    name: 'RDS: targets in byte order, the connect checks, metric cards and Performance Insights top SQL',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const favourites = [
        { id: 'f1', profile: 'test', region: 'eu-west-1', target: 'replica-1', database: 'app', sql: 'select\n  now()', label: 'Clock' },
        { id: 'f2', profile: 'gone', region: 'eu-west-1', target: 'db-b', database: 'app', sql: 'select 2' },
        { id: 'f3', profile: 'test', region: 'eu-west-1', sql: 'no target or database' },
      ];
      const ws = await openWorkspace(page, host, 'rds', { calderix_rds_favourites: JSON.stringify(favourites) });
      const rows = ws.locator('[data-target]');
      await rows.first().waitFor({ timeout: 20_000 });
      assertEqual(
        await rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-target'))),
        ['DB-a', 'analytics', 'db-a', 'db-b', 'orders-multiaz', 'replica-1', 'reporting', 'shared', 'shared'],
        'connectable databases sorted by bytes',
      );
      const multiAz = ws.locator('[data-target="orders-multiaz"]');
      assert((await multiAz.textContent()).includes('Multi-AZ cluster · writer + reader'), 'the kind line with a reader');
      assert((await ws.locator('[data-target="db-a"]').textContent()).includes('stopped'), 'a status other than available shows');
      assert((await ws.locator('[data-target="db-b"]').textContent()).includes('Not connected yet'), 'no saved connection yet');
      await ws.getByLabel('Filter targets').fill('ORDERS');
      assertEqual(await rows.count(), 1, 'the filter ignores case');
      await ws.getByLabel('Filter targets').fill('');
      await ws.getByText('Browse PostgreSQL targets').waitFor();

      // Favourites: the incomplete entry is dropped; one of a missing profile says so; one here selects its target.
      assert(await ws.getByRole('button', { name: 'SQL Clock' }).isVisible(), 'a labelled favourite');
      assert(await ws.getByRole('button', { name: 'SQL select 2' }).isVisible(), 'an unlabelled favourite shows its SQL');
      assert(!(await ws.getByRole('button', { name: 'SQL no target or database' }).isVisible()), 'an incomplete favourite is dropped');
      await ws.getByRole('button', { name: 'SQL select 2' }).click();
      await ws.getByText('The AWS profile “gone” is not in your AWS config. Add the profile back, or remove the favourite.').waitFor();
      await ws.getByRole('button', { name: 'SQL Clock' }).click();
      await ws.locator('[data-target="replica-1"][aria-selected="true"]').waitFor();

      // Connect form checks, in order.
      await ws.locator('[data-target="db-b"]').click();
      const form = ws.getByRole('form', { name: 'Connect with IAM authentication' });
      await form.waitFor();
      await form.getByText('Start your tunnel first, forwarding a local port to db-b.c1x2y3z4.eu-west-1.rds.amazonaws.com:5432. Read sessions run every statement in a read-only transaction and roll it back, so nothing they run is written, on any endpoint.').waitFor();
      await form.getByRole('button', { name: 'Connect', exact: true }).click();
      await form.getByText('Enter the local port your tunnel listens on (1–65535).').waitFor();
      await form.getByLabel('Local tunnel port').fill('15432');
      await form.getByRole('button', { name: 'Connect', exact: true }).click();
      await form.getByText('Enter the database user and database name.').waitFor();
      await form.getByRole('button', { name: 'Write' }).click();
      await form.getByRole('button', { name: 'Connect in write mode' }).waitFor();
      // The metrics side panel beside the form, dense cards without axes.
      await ws.getByRole('switch', { name: 'Metrics panel' }).check();
      const side = ws.locator('.rds-metrics--side');
      await side.locator('[data-metric="CPUUtilization"] .recharts-surface').first().waitFor({ timeout: 20_000 });
      const sideBox = await box(ws.locator('.rds__side'), 'the side panel');
      assert(Math.abs(sideBox.width - 300) <= 2, `the side panel is 300 wide: ${sideBox.width}`);
      assert(Math.abs(sideBox.x + sideBox.width - 1400) <= 16, `the side panel sits at the right edge: ${sideBox.x + sideBox.width}`);
      assertEqual(await side.locator('.recharts-xAxis').count(), 0, 'no axes in the side panel');
      await page.screenshot({ path: join(tmpdir(), 'calderix-rds-connect.png') });
      await ws.getByRole('button', { name: 'Close metrics panel' }).click();
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.rds.metricsPanel')), '0', 'the panel flag is stored');

      // The metrics tab: the recommended cards for an instance with Performance Insights and no cluster metric.
      await ws.getByRole('tab', { name: 'Metrics' }).click();
      const cards = ws.locator('.rds-metrics__card[data-metric]');
      await ws.locator('[data-metric="CPUUtilization"] .recharts-surface').first().waitFor({ timeout: 20_000 });
      assertEqual(
        await cards.evaluateAll((els) => els.map((e) => e.getAttribute('data-metric'))),
        ['CPUUtilization', 'DatabaseConnections', 'FreeableMemory', 'FreeStorageSpace', 'ReadLatency', 'WriteLatency', 'DBLoad'],
        'the recommended set',
      );
      await ws.getByText(/^180 periods|^1-min periods/).waitFor().catch(() => undefined);
      assert((await ws.locator('.rds-metrics__period').textContent()).startsWith('1-min periods · updated '), 'the period line');
      const sent = (await world.fake.requests()).filter((r) => r.operation === 'GetMetricData');
      const sentLast = sent[sent.length - 1];
      assertEqual(sent.length, 2, 'one CloudWatch request for the side panel (1 h) and one for the tab (3 h)');
      assertEqual(sentLast.params['MetricDataQueries.member.1.MetricStat.Metric.Dimensions.member.1.Name'], 'DBInstanceIdentifier', 'an instance dimension');
      const card = await box(ws.locator('[data-metric="CPUUtilization"]'), 'a card');
      assert(card.width >= 260 && card.height > 120, `a card is at least 260 wide with its chart: ${JSON.stringify(card)}`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-rds-metrics.png') });
      // The refresh control: pressed, it asks CloudWatch again despite the fresh cache; its menu offers the interval.
      const full = ws.locator('.rds-metrics--full');
      await full.getByRole('button', { name: 'Refresh metrics' }).click();
      await until('a forced load', async () => (await world.fake.requests()).filter((r) => r.operation === 'GetMetricData').length === 3);
      await full.getByRole('button', { name: /^Auto-refresh/ }).click();
      await page.getByText(/^One CloudWatch request for the shown metrics\. /).waitFor();
      await page.keyboard.press('Escape');

      // Choosing a metric saves the list for this database only.
      await ws.getByRole('button', { name: 'Metrics (7)' }).click();
      const picker = ws.getByRole('dialog', { name: 'Metrics (7)' });
      await picker.getByLabel('Volume used').check();
      await ws.locator('[data-metric="VolumeBytesUsed"]').getByText('No data for this target · cluster metric').waitFor();
      assert((await ws.locator('.rds-metrics__footer').textContent()) === 'Saved for this database · 8 shown', 'the picker footer');
      const stored = await page.evaluate(() => localStorage.getItem('calderix.rds.metrics.test|eu-west-1|db-b'));
      assert(stored.includes('VolumeBytesUsed'), 'the list is stored under the target key');
      const clusterAsks = (await world.fake.requests()).filter((r) => r.operation === 'GetMetricData' && Object.values(r.params).includes('VolumeBytesUsed'));
      assertEqual(clusterAsks.length, 0, 'an instance never asks for a cluster-only metric');

      // Top SQL from Performance Insights, the first digest selected.
      await ws.getByRole('tab', { name: 'Top SQL' }).click();
      const table = ws.getByRole('grid', { name: 'Top SQL · digests by load' });
      await table.waitFor({ timeout: 20_000 });
      assertEqual(await table.locator('tbody tr').count(), 3, 'three digests');
      const firstRow = await box(table.locator('tbody tr').first(), 'the first digest row');
      assert(firstRow.height < 32, `a load bar and its value share one line: ${firstRow.height}`);
      const detail = ws.getByRole('complementary', { name: 'Digest' });
      await detail.getByText('SELECT * FROM orders WHERE id = ?').waitFor();
      await detail.getByText('Digest text: literals are replaced').waitFor();
      assert((await detail.textContent()).includes('70.0%'), 'the share of top SQL');
      const pane = await box(detail, 'detail pane');
      assert(Math.abs(pane.width - 420) <= 14, `the detail pane is about 420 wide: ${pane.width}`);
      const waits = ws.getByRole('region', { name: 'Top wait events' });
      assertEqual(await waits.locator('li').count(), 3, 'three named waits');
      assert((await waits.locator('li').first().textContent()).startsWith('IO:DataFileRead'), 'most load first');
      await page.screenshot({ path: join(tmpdir(), 'calderix-rds-topsql.png') });
      const pi = await operations('pi');
      assertEqual(pi.sort(), ['DescribeDimensionKeys', 'DescribeDimensionKeys', 'GetResourceMetrics'], 'three Performance Insights requests');

      // Exact statements fetch the full text of the selected one.
      await ws.getByRole('combobox', { name: 'Group statements by' }).click();
      await page.getByRole('option', { name: /^Statement/ }).click();
      const statement = ws.getByRole('complementary', { name: 'Statement' });
      await statement.getByText("acme-corporation-with-a-long-name'").waitFor({ timeout: 20_000 });

      // pg_stat_statements needs a console session; the way there is offered.
      await ws.getByRole('button', { name: 'pg_stat_statements' }).click();
      await ws.getByText('Connect to read pg_stat_statements').waitFor();
      await ws.getByRole('button', { name: 'Go to Query' }).click();
      await ws.getByRole('form', { name: 'Connect with IAM authentication' }).waitFor();
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Tunnels: the RDS picker lists the targets and points the forward at the chosen endpoint',
    browser: { viewport: { width: 1400, height: 880 } },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'tunnels');
      await page.getByRole('combobox', { name: 'Region' }).click();
      await page.getByRole('option', { name: /^eu-west-1/ }).click();
      await ws.getByRole('button', { name: 'New tunnel' }).last().click();
      const dialog = page.getByRole('dialog', { name: 'New tunnel' });
      await dialog.waitFor();
      await dialog.getByRole('combobox', { name: 'Choose a database' }).click();
      const options = page.getByRole('option');
      await options.first().waitFor({ timeout: 20_000 });
      const names = await options.allTextContents();
      assert(names.some((n) => n.startsWith('db-b')) && names.some((n) => n.startsWith('analytics')) && !names.some((n) => n.startsWith('mysql')), `the connectable databases: ${names}`);
      await page.getByRole('option', { name: /^orders-multiaz/ }).click();
      await dialog.getByText('orders-multiaz.cluster-c1x2y3z4.eu-west-1.rds.amazonaws.com:5432').waitFor();
      await dialog.getByRole('button', { name: 'Reader endpoint' }).click();
      await dialog.getByText('orders-multiaz.cluster-ro-c1x2y3z4.eu-west-1.rds.amazonaws.com:5432').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-rds-tunnel-picker.png') });
    },
  },
];

world = await setUp().catch(() => null);
for (const t of tests) t.host = { env: world ? world.env : {} };
