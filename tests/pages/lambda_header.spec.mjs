// The Lambda workspace's function header, configuration strip, time range and Insights panel
// against calderix-headless, whose Lambda, Logs and CloudWatch clients talk to the fake AWS
// endpoint (tests/fakes/aws: services/lambda.mjs, logs.mjs, monitoring.mjs).
import { join } from 'node:path';
import { assert, assertEqual, box } from './harness.mjs';
import { clipboardWrites, openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

const ACCOUNT = '123456789012';
const shots = process.env.CALDERIX_SCREENSHOTS;

const fake = await startLogsFake().catch(() => null);

async function openLambda(page, host) {
  const ws = await openAwsWorkspace(page, host, 'lambda', { timers: { logs: { pollMs: 100 } } });
  await ws.locator('[data-function]').first().waitFor();
  return ws;
}

const seconds = (v) => (typeof v === 'number' ? v : Date.parse(v) / 1000);
/** The GetMetricData requests for one function's Insights (16 queries each), with their span in whole hours (the start is moved back to a period boundary). */
async function metricReads(name) {
  const queries = (p) => Object.keys(p).filter((k) => /^MetricDataQueries\.member\.\d+\.Id$/.test(k)).length;
  return (await fake.server.requests())
    .filter((r) => r.operation === 'GetMetricData' && queries(r.params) === 16 && r.params['MetricDataQueries.member.1.MetricStat.Metric.Dimensions.member.1.Value'] === name)
    .map((r) => ({ hours: Math.round((seconds(r.params.EndTime) - seconds(r.params.StartTime)) / 3600) }));
}
const coldQueries = async (group) => (await fake.server.requests()).filter((r) => r.operation === 'StartQuery' && JSON.stringify(r.params).includes(group)).length;
const searches = async (group) => (await fake.server.requests()).filter((r) => r.operation === 'FilterLogEvents' && r.params.logGroupName === group).map((r) => r.params);

async function until(what, check) {
  for (let i = 0; i < 200; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const stripValues = (ws) => ws.locator('.lambda__summary .metric-strip__item').evaluateAll((els) =>
  els.map((e) => [e.querySelector('.metric-strip__label').textContent, e.querySelector('.metric-strip__value').textContent]));

export const tests = [
  {
    name: 'Lambda: the function header copies its name and ARN, the strip shows its configuration and fits',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1280, height: 800 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const copied = clipboardWrites(page);
      const ws = await openLambda(page, host);

      // Each function's header line and strip, from its configuration.
      const cases = [
        ['orders-api', 'Takes orders', [['Runtime', 'nodejs20.x'], ['Memory', '256 MB'], ['Timeout', '30s'], ['Architecture', 'x86_64'], ['Version', '$LATEST'], ['Code size', '2.0 KB'], ['Region', 'eu-west-1']]],
        ['payments', 'app.handler', [['Runtime', 'python3.12'], ['Memory', '128 MB'], ['Timeout', '30s'], ['Architecture', 'x86_64'], ['Version', '$LATEST'], ['Code size', '2.0 KB'], ['Region', 'eu-west-1']]],
        ['image-fn', `arn:aws:lambda:eu-west-1:${ACCOUNT}:function:image-fn`, [['Runtime', 'Image'], ['Memory', '128 MB'], ['Timeout', '30s'], ['Architecture', 'arm64, riscv128'], ['Version', '$LATEST'], ['Code size', '2.0 KB'], ['Region', 'eu-west-1']]],
      ];
      const title = ws.locator('.lambda__header h2');
      // The first function of the list opens by itself.
      await title.getByText('big', { exact: true }).waitFor();
      assertEqual(await ws.locator('[data-function][aria-selected="true"]').getAttribute('data-function'), 'big', 'the first row is selected');
      for (const [name, subtitle, strip] of cases) {
        await ws.locator(`[data-function="${name}"]`).click();
        await title.getByText(name, { exact: true }).waitFor();
        assertEqual(await ws.locator('.lambda__subtitle').textContent(), subtitle, `the line under ${name}`);
        assertEqual(await stripValues(ws), strip, `the strip of ${name}`);
      }

      // At 1280 px the strip is one row inside the middle pane, and nothing in the pane overflows it.
      await ws.locator('[data-function="orders-api"]').click();
      await title.getByText('orders-api', { exact: true }).waitFor();
      const items = ws.locator('.lambda__summary .metric-strip__item');
      const tops = await items.evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().top)));
      assertEqual(new Set(tops).size, 1, `the strip is one row (${tops})`);
      const main = await box(ws.locator('.lambda__main'), 'middle pane');
      const last = await box(items.last(), 'last strip item');
      assert(last.x + last.width <= main.x + main.width, 'the strip ends inside the pane');
      const overflow = await ws.locator('.lambda__main').evaluate((e) => e.scrollWidth - e.clientWidth);
      assert(overflow <= 0, `no sideways overflow in the middle pane (${overflow}px)`);
      const head = await box(ws.locator('.lambda__insights-head'), 'Insights header');
      assert(head.x + head.width <= main.x + main.width, 'the Insights header fits the pane');
      if (shots) await page.screenshot({ path: join(shots, 'lambda-header.png') });

      // The title copies the name on a click and the ARN from its menu.
      // The "Copied" feedback lasts a moment; what reached the clipboard is checked on the bridge.
      await title.getByRole('button').click();
      await title.getByRole('button', { name: 'Copied name' }).waitFor();
      await until('the name on the clipboard', () => copied.length === 1);
      await title.getByRole('button', { name: 'orders-api', exact: true }).waitFor();
      await title.getByRole('button').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Copy ARN' }).click();
      await until('the ARN on the clipboard', () => copied.length === 2);
      assertEqual(copied, ['orders-api', `arn:aws:lambda:eu-west-1:${ACCOUNT}:function:orders-api`], 'the name, then the ARN');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Lambda: the time range drives metrics, cold starts and the log search; Insights answers are cached',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1280, height: 800 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const ws = await openLambda(page, host);
      const group = '/aws/lambda/orders-api';
      await ws.locator('[data-function="orders-api"]').click();
      const line = ws.locator('[data-insights-line]');
      const insights = ws.getByRole('region', { name: 'Insights' });

      // The default range: three hours in 5-minute periods, both answers asked for once.
      await line.getByText('Last 3 hours · 5m periods', { exact: true }).waitFor();
      const p95 = insights.getByRole('group', { name: 'Duration p95' });
      await p95.getByText('105 ms', { exact: true }).waitFor();
      assertEqual(await p95.locator('.lambda__tile-detail').textContent(), 'p50 60 ms · p99 109 ms', 'the percentiles');
      assert((await p95.locator('.lambda__tile-label').textContent()).startsWith('Duration p95 · avg '), 'the average in the title');
      assertEqual(await insights.getByRole('group', { name: 'Throttles' }).locator('.lambda__tile-detail').textContent(), 'None in range', 'no throttles');
      await insights.getByText(/ · scanned \d+ records, \d+ KB\.$/).waitFor({ timeout: 15000 });
      assertEqual((await metricReads('orders-api')).map((r) => r.hours), [3], 'one metrics read over three hours');
      assertEqual(await coldQueries(group), 1, 'one cold-start query');
      await ws.getByText(/^\d+ events? · \d+ invocations?$/).waitFor();
      const searched = await searches(group);
      assertEqual(searched.length, 1, 'one search');
      const tiles = await insights.locator('.lambda__tile').evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().top)));
      assertEqual(tiles.length, 6, 'six tiles');
      assertEqual(new Set(tiles).size, 1, `the tiles share a row at 1280 px (${tiles})`);
      const chart = await box(insights.locator('.lambda__chart').first(), 'a tile chart');
      assert(chart.height >= 30 && chart.width > 100, `the tile chart has room (${chart.width}x${chart.height})`);
      if (shots) await page.screenshot({ path: join(shots, 'lambda-insights.png') });
      // Narrower, the tiles wrap into full rows: no row ends in empty cells.
      const wide = page.viewportSize();
      for (const width of [1000, 760]) {
        await page.setViewportSize({ width, height: wide.height });
        await page.waitForFunction(() => {
          const tops = [...document.querySelectorAll('.lambda__tile')].map((e) => Math.round(e.getBoundingClientRect().top));
          return new Set(tops).size > 1;
        });
        const rows = await insights.locator('.lambda__tile').evaluateAll((els) => {
          const count = new Map();
          for (const e of els) {
            const top = Math.round(e.getBoundingClientRect().top);
            count.set(top, (count.get(top) ?? 0) + 1);
          }
          return [...count.values()];
        });
        assert(rows.every((n) => n === rows[0]), `full rows of tiles at ${width} px (${rows})`);
        if (shots) await page.screenshot({ path: join(shots, `lambda-insights-${width}.png`) });
      }
      await page.setViewportSize(wide);

      // Another range: metrics, cold starts and the search all follow it.
      await insights.getByRole('combobox', { name: 'Time range' }).click();
      await page.getByRole('option', { name: 'Last hour' }).click();
      await line.getByText('Last hour · 1m periods', { exact: true }).waitFor();
      await until('the search over the hour', async () => (await searches(group)).length === 2);
      const hour = (await searches(group))[1];
      assertEqual(Math.round((hour.endTime - hour.startTime) / 1000), 3600, 'the search spans the hour');
      await until('the cold starts over the hour', async () => (await coldQueries(group)) === 2);
      assertEqual((await metricReads('orders-api')).map((r) => r.hours), [3, 1], 'metrics over the hour');
      await insights.getByText(/ · scanned \d+ records/).waitFor({ timeout: 15000 });

      // Back to three hours within five minutes: the panel's memory answers, the search runs again.
      await insights.getByRole('combobox', { name: 'Time range' }).click();
      await page.getByRole('option', { name: 'Last 3 hours' }).click();
      await line.getByText('Last 3 hours · 5m periods', { exact: true }).waitFor();
      await until('the search over three hours', async () => (await searches(group)).length === 3);
      assertEqual((await metricReads('orders-api')).length, 2, 'no new metrics read');
      assertEqual(await coldQueries(group), 2, 'no new cold-start query');

      // "Refresh insights" goes past the memory.
      await insights.getByRole('button', { name: 'Refresh insights' }).click();
      await until('the refreshed metrics', async () => (await metricReads('orders-api')).length === 3);
      await until('the refreshed cold starts', async () => (await coldQueries(group)) === 3);

      // A refresh of the function reads the metrics again, not the cold starts, and says when. Both
      // answers are in first: a tick while the metrics load is passed over.
      await insights.getByText(/ · scanned \d+ records/).waitFor({ timeout: 15000 });
      await p95.getByText('105 ms', { exact: true }).waitFor();
      await ws.getByRole('button', { name: 'Refresh function', exact: true }).click();
      await line.getByText(/^Last 3 hours · 5m periods · metrics updated \d\d:\d\d:\d\d$/).waitFor();
      assertEqual((await metricReads('orders-api')).length, 4, 'one more metrics read');
      assertEqual(await coldQueries(group), 3, 'the cold starts are kept');

      // A custom range: the function's refresh leaves the metrics alone; Refresh insights still works.
      const pad = (n) => String(n).padStart(2, '0');
      const local = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`; };
      const [from, to] = await page.evaluate(() => [Date.now() - 2 * 3_600_000, Date.now()]);
      await insights.getByRole('combobox', { name: 'Time range' }).click();
      await page.getByRole('option', { name: 'Custom range (up to 30 days)…' }).click();
      await insights.getByLabel('From', { exact: true }).fill(local(from));
      await insights.getByLabel('To', { exact: true }).fill(local(to));
      await insights.getByRole('button', { name: 'Apply' }).click();
      await line.getByText(/ · 1m periods$/).waitFor();
      await until('the custom search', async () => (await searches(group)).length >= 5);
      const custom = (await metricReads('orders-api')).length;
      assertEqual(custom, 5, 'the custom range was read');
      const headBox = await box(ws.locator('.lambda__insights-head'), 'Insights header with a custom range');
      const mainBox = await box(ws.locator('.lambda__main'), 'middle pane');
      assert(headBox.x + headBox.width <= mainBox.x + mainBox.width, 'the custom inputs wrap inside the pane');
      if (shots) await page.screenshot({ path: join(shots, 'lambda-insights-custom.png') });
      await insights.getByText(/ · scanned \d+ records/).waitFor({ timeout: 15000 });
      // A tick would ask at once, before the manual refresh that follows it: only that one reads.
      const colds = await coldQueries(group);
      await ws.getByRole('button', { name: 'Refresh function', exact: true }).click();
      await insights.getByRole('button', { name: 'Refresh insights' }).click();
      await until('the manual refresh', async () => (await coldQueries(group)) === colds + 1);
      await insights.getByText(/ · scanned \d+ records/).waitFor({ timeout: 15000 });
      assertEqual((await metricReads('orders-api')).length, custom + 1, 'only the manual refresh read the metrics');
      assert(!(await line.textContent()).includes('metrics updated'), 'no tick stamp over a custom range');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Lambda: the Insights panel folds, remembers it, and reads nothing while folded',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1280, height: 800 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      let ws = await openLambda(page, host);
      await ws.locator('[data-function="payments"]').click();
      const insights = () => ws.getByRole('region', { name: 'Insights' });
      const line = () => ws.locator('[data-insights-line]');
      await line().getByText('Last 3 hours · 5m periods', { exact: true }).waitFor();
      const toggle = insights().getByRole('button', { name: 'Insights', exact: true });
      assertEqual(await toggle.getAttribute('aria-expanded'), 'true', 'open by default');
      await toggle.click();
      await line().getByText('Last 3 hours · 5m periods · range also applies to log search', { exact: true }).waitFor();
      assertEqual(await insights().locator('.lambda__tile').count(), 0, 'no tiles while folded');
      assertEqual(await insights().getByRole('button', { name: 'Refresh insights' }).count(), 0, 'no refresh while folded');
      assert(await insights().getByRole('combobox', { name: 'Time range' }).isVisible(), 'the range stays');
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.lambda.insights.expanded')), 'false', 'stored');

      // A new page load keeps it folded and asks for no metrics.
      await fake.server.control('DELETE', '/requests');
      await page.reload();
      ws = page.locator('[data-workspace="lambda"]');
      await ws.locator('[data-function="payments"]').click();
      await line().getByText('Last 3 hours · range also applies to log search', { exact: true }).waitFor();
      await ws.getByText(/^\d+ events? · \d+ invocations?$/).waitFor();
      assertEqual((await metricReads('payments')).length, 0, 'nothing read while folded');
      await insights().getByRole('button', { name: 'Insights', exact: true }).click();
      await insights().getByRole('group', { name: 'Duration p95' }).getByText('105 ms', { exact: true }).waitFor();
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.lambda.insights.expanded')), 'true', 'stored open');
      assertEqual(errors, [], 'no page errors');
    },
  },
];
