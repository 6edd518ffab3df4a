// The Logs workspace's favourites, per-scope drafts and custom time range against
// calderix-headless and the fake AWS endpoint (every region holds the same log groups).
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assert, assertEqual, box } from './harness.mjs';
import { openGroup, openLogs as openLogsWorkspace, startLogsFake } from './logs_steps.mjs';

const fake = await startLogsFake().catch(() => null);

const openLogs = (page, host, storage = {}) => openLogsWorkspace(page, host, { storage });

/** The spans the page asks the back end to search, as sent over the bridge. */
function searchSpans(page) {
  const spans = [];
  page.on('websocket', (socket) => socket.on('framesent', ({ payload }) => {
    const text = String(payload);
    if (!text.includes('search_lambda_logs')) return;
    const start = /"startTime":(\d+)/.exec(text);
    const end = /"endTime":(\d+)/.exec(text);
    const pattern = /"filterPattern":"([^"]*)"/.exec(text);
    if (start && end) spans.push({ startTime: Number(start[1]), endTime: Number(end[1]), filterPattern: pattern?.[1] ?? null });
  }));
  return spans;
}

const draft = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);

export const tests = [
  {
    name: 'Logs: a starred filter and query, reopened from the favourites; the draft survives a reload',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      let ws = await openLogs(page, host);
      await openGroup(ws, '/ecs/web');
      const pattern = ws.getByRole('textbox', { name: 'CloudWatch filter pattern' });
      const star = ws.getByRole('button', { name: 'Add filter to favourites' });
      assert(await star.isDisabled(), 'no star for a blank pattern');
      await pattern.fill('ERROR');
      await star.click();
      const dialog = page.getByRole('dialog', { name: 'Add favourite' });
      await dialog.getByText('ERROR', { exact: true }).waitFor();
      const applies = dialog.getByRole('group', { name: 'Applies to' });
      assert(await applies.getByRole('button', { name: 'Any log group' }).getAttribute('aria-pressed') === 'true', 'a filter applies to any group by default');
      await dialog.getByText('Opens on whichever log groups are selected, in any profile or region.').waitFor();
      await applies.getByRole('button', { name: 'Only these log groups' }).click();
      await dialog.getByText('/ecs/web · profile test · default region').waitFor();
      await dialog.getByLabel('Label (optional)').fill('Web errors');
      await dialog.getByRole('button', { name: 'Add favourite' }).click();
      await ws.getByRole('button', { name: 'Remove filter from favourites' }).waitFor();
      const favourites = ws.locator('.logs__favourites');
      await favourites.getByRole('button', { name: 'Filter Web errors' }).waitFor();

      // The query's star: an Insights query on groups defaults to these groups, and says it does not run.
      await ws.getByRole('tab', { name: 'Insights' }).click();
      const query = ws.getByRole('textbox', { name: 'Logs Insights query' });
      await query.fill('fields @message\n| filter @message like /timeout/');
      await ws.getByRole('button', { name: 'Add query to favourites' }).click();
      await dialog.getByText('/ecs/web · profile test · default region Opening it fills the query; it runs only when you press Run.').waitFor();
      await dialog.getByRole('button', { name: 'Add favourite' }).click();
      const queryFavourite = favourites.getByRole('button', { name: 'Insights query Insights · fields @message · /ecs/web' });
      await queryFavourite.waitFor();

      // Drafts: written after a pause to this profile and region, read back after a reload.
      await page.waitForFunction(() => JSON.parse(localStorage.getItem('calderix.logs.draft.test.default') ?? '{}').query?.includes('timeout'));
      assertEqual(await draft(page, 'calderix.logs.draft.test.default'), { query: 'fields @message\n| filter @message like /timeout/', filter: 'ERROR' }, 'the draft');
      await page.reload();
      ws = page.locator('[data-workspace="logs"]');
      await openGroup(ws, '/aws/lambda/payments');
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), 'ERROR', 'the pattern is back');
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).fill('');

      // Opening the filter favourite checks its group, opens it and searches with the pattern.
      await fake.control('DELETE', '/requests');
      await favourites.getByRole('button', { name: 'Filter Web errors' }).click();
      await ws.locator('.logs__title').getByText('/ecs/web', { exact: true }).waitFor();
      assertEqual(await ws.locator('[data-group="/ecs/web"]').getAttribute('aria-checked'), 'true', 'its group is checked');
      assertEqual(await ws.locator('[data-group="/aws/lambda/payments"]').getAttribute('aria-checked'), 'false', 'only its group');
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), 'ERROR', 'the pattern');
      await ws.getByText(/events · newest first · filtered$/).waitFor();
      const searches = (await fake.requests()).filter((r) => r.operation === 'FilterLogEvents');
      assert(searches.some((r) => r.params.logGroupName === '/ecs/web' && r.params.filterPattern === 'ERROR'), 'searched /ecs/web for ERROR');

      // The query favourite fills the editor and shows Insights, without running.
      await fake.control('DELETE', '/requests');
      await ws.getByRole('tab', { name: 'Insights' }).click();
      await query.fill('fields @timestamp');
      await queryFavourite.click();
      assertEqual(await query.inputValue(), 'fields @message\n| filter @message like /timeout/', 'the query is back');
      assertEqual((await fake.requests()).filter((r) => r.operation === 'StartQuery').length, 0, 'nothing ran');

      // Layout: the favourites sit under the group list, inside the pane.
      const list = await box(ws.getByRole('listbox', { name: 'Log groups' }), 'group list');
      const fav = await box(favourites, 'favourites');
      assert(fav.y >= list.y + list.height - 1 && Math.abs(fav.x - list.x) < 2, 'favourites under the list');
      await page.screenshot({ path: join(tmpdir(), 'calderix-logs-favourites.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Logs: a favourite of another region opened here switches there, waits for its groups and searches; the old draft stays',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const favourite = { id: 'east', kind: 'filter', text: 'timeout', view: 'search', timeRange: '24h', scope: { profile: 'test', region: 'us-east-1', logGroups: ['/aws/lambda/orders-api'] } };
      const spans = searchSpans(page);
      const ws = await openLogs(page, host, {
        calderix_logs_favourites: JSON.stringify([favourite]),
        'calderix.logs.draft.test.default': JSON.stringify({ query: 'fields @message', filter: 'WARN' }),
      });
      await openGroup(ws, '/ecs/web');
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), 'WARN', 'the default region draft');
      await fake.control('DELETE', '/requests');
      // From its menu, "here": the page itself moves to the favourite's region.
      await ws.locator('.logs__favourites').getByRole('button', { name: 'Actions for favourite Filter · timeout · /aws/lambda/orders-api' }).click();
      await page.getByRole('menuitem', { name: 'Open here, switching account' }).click();
      await ws.getByText('test · us-east-1 · 5').waitFor();
      assertEqual(await page.locator('[data-workspace="logs"]').count(), 1, 'no tab was opened');
      await ws.locator('.logs__title').getByText('/aws/lambda/orders-api', { exact: true }).waitFor();
      await ws.getByText(/events · newest first · filtered$/).waitFor();
      // The first group's own search may still have been answered after the requests were cleared.
      const searches = (await fake.requests()).filter((r) => r.operation === 'FilterLogEvents' && r.params.filterPattern !== 'WARN');
      assert(searches.length > 0 && searches.every((r) => r.region === 'us-east-1'), `searched in us-east-1: ${JSON.stringify(searches.map((r) => [r.region, r.params.filterPattern]))}`);
      assertEqual(searches[0].params.filterPattern, 'timeout', 'the favourite pattern');
      const last = spans[spans.length - 1];
      assertEqual(last.filterPattern, 'timeout', 'the page searched for the pattern');
      assertEqual(last.endTime - last.startTime, 24 * 3_600_000, 'over its preset of 24 hours');
      await page.waitForFunction(() => JSON.parse(localStorage.getItem('calderix.logs.draft.test.us-east-1') ?? '{}').filter === 'timeout');
      assertEqual(await draft(page, 'calderix.logs.draft.test.default'), { query: 'fields @message', filter: 'WARN' }, 'the default region draft is untouched');
      assertEqual(await draft(page, 'calderix.logs.draft.test.us-east-1'), { query: 'fields @timestamp, @message, @logStream\n| sort @timestamp desc\n| limit 100', filter: 'timeout' }, 'the favourite went into the new scope');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Logs: a favourite of another region opens in its own tab by default',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const favourite = { id: 'east', kind: 'filter', text: 'timeout', scope: { profile: 'test', region: 'us-east-1', logGroups: ['/aws/lambda/orders-api'] } };
      const ws = await openLogs(page, host, { calderix_logs_favourites: JSON.stringify([favourite]) });
      await openGroup(ws, '/ecs/web');
      await ws.locator('.logs__favourites').getByRole('button', { name: 'Filter Filter · timeout · /aws/lambda/orders-api' }).click();
      const tabs = page.getByRole('tablist', { name: 'Tabs' });
      await tabs.getByText('test · us-east-1').waitFor();
      const scoped = page.locator('[data-workspace="logs"]').filter({ hasText: 'test · us-east-1 · 5' });
      await scoped.locator('.logs__title').getByText('/aws/lambda/orders-api', { exact: true }).waitFor();
      await scoped.getByText(/^8 events · newest first · filtered$/).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-logs-favourite-tab.png') });
    },
  },
  {
    name: 'Logs: a custom time range is checked, then searched exactly',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const spans = searchSpans(page);
      const ws = await openLogs(page, host);
      await openGroup(ws, '/aws/lambda/orders-api');
      await ws.getByText(/events · newest first/).waitFor();
      const view = ws.locator('.logs__view').first();
      await view.getByRole('combobox', { name: 'Time range' }).click();
      await page.getByRole('option', { name: 'Custom range (up to 30 days)…' }).click();
      const from = view.getByLabel('From', { exact: true });
      const to = view.getByLabel('To', { exact: true });
      await from.fill('2026-01-02T10:00');
      await to.fill('2026-01-01T10:00');
      await view.getByRole('alert').getByText('The start time must be before the end time.').waitFor();
      assert(await view.getByRole('button', { name: 'Apply' }).isDisabled(), 'a reversed range cannot be applied');
      await to.fill('2026-02-10T10:00');
      await view.getByRole('alert').getByText('Choose a range of 30 days or less.').waitFor();
      await to.fill('2026-01-02T12:30');
      await fake.control('DELETE', '/requests');
      await view.getByRole('button', { name: 'Apply' }).click();
      await ws.getByText('No log events in this range').waitFor();
      const [start, end] = await page.evaluate(() => [new Date('2026-01-02T10:00').getTime(), new Date('2026-01-02T12:30').getTime()]);
      assertEqual(spans[spans.length - 1], { startTime: start, endTime: end, filterPattern: '' }, 'the chosen span, in local time');
      const reads = (await fake.requests()).filter((r) => r.operation === 'FilterLogEvents');
      assert(reads.length > 0 && reads.every((r) => r.params.startTime >= start && r.params.endTime <= end), 'CloudWatch is asked only inside it');
      const picker = await box(from, 'from field');
      const form = await box(view.locator('.logs__form'), 'search bar');
      const empty = await box(ws.getByText('No log events in this range'), 'empty state');
      const patternBox = await box(ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }), 'pattern field');
      assert(picker.y >= form.y && picker.y + picker.height <= form.y + form.height + 1 && picker.y + picker.height < empty.y, 'the range fields sit in the search bar, above the results');
      assert(patternBox.width >= 250, `the pattern field keeps its room (${patternBox.width})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-logs-custom-range.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];
