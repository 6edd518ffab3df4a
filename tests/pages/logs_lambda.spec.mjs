// The Logs and Lambda workspaces against calderix-headless, whose Logs, Lambda and CloudWatch
// clients talk to the fake AWS endpoint (tests/fakes/aws: services/logs.mjs, lambda.mjs,
// monitoring.mjs) through AWS_ENDPOINT_URL and a temporary AWS configuration.
import { join } from 'node:path';
import { assert, assertEqual, box, until } from './harness.mjs';
import { openAwsWorkspace, openGroup, openLogs, startLogsFake } from './logs_steps.mjs';

let fake = null;
process.on('exit', () => fake?.stop());

const TIMERS = { logs: { pollMs: 100 } };
const openWorkspace = (page, host, id) => openAwsWorkspace(page, host, id, { timers: TIMERS });

const shots = process.env.CALDERIX_SCREENSHOTS;

export const tests = [
  {
    name: 'Logs: search a group newest first, load older, run an Insights query and cancel another',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openLogs(page, host, { timers: TIMERS });
      const rows = ws.locator('[data-group]');
      assertEqual(await rows.count(), 5, 'five groups in the region');

      // Enter searches AWS: a leading "/" is a prefix search.
      const filter = ws.getByRole('searchbox', { name: 'Filter log groups' });
      await filter.fill('/aws/lambda');
      await filter.press('Enter');
      await ws.getByText('Names starting with /aws/lambda').waitFor();
      await ws.locator('[data-group="/ecs/web"]').waitFor({ state: 'detached' });
      assertEqual(await rows.count(), 2, 'the two Lambda groups');
      await ws.getByRole('button', { name: 'Clear', exact: true }).click();
      await ws.locator('[data-group="/ecs/web"]').waitFor();
      await openGroup(ws, '/aws/lambda/orders-api');

      // The Search view runs at once, newest first, 200 a page: 50 lines, all on one page.
      const lines = ws.locator('.logs__lines .log-line');
      await lines.first().waitFor();
      // The newer stream's 40 lines of the last minute; the older stream ends an hour back.
      await ws.getByText(/^4\d events · newest first$/).waitFor();
      const times = await lines.evaluateAll((els) => els.map((e) => e.querySelector('.log-line__time').getAttribute('title')));
      assertEqual([...times].sort().reverse(), times, 'newest first');
      const first = await box(lines.first(), 'first line');
      assert(first.height < 40, 'one log line is one row high');

      // A narrow pattern with a small page: "Load older" brings the rest.
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).fill('ERROR');
      await ws.getByRole('button', { name: 'Search', exact: true }).click();
      await ws.getByText(/^8 events · newest first · filtered$/).waitFor();
      assert(await lines.first().getAttribute('data-level') === 'ERROR', 'the ERROR level is shown');
      assert(await ws.getByText('End of range').isVisible(), 'the whole range was read');
      if (shots) await page.screenshot({ path: join(shots, 'logs-search.png') });

      // A dense group needs more than one page: "Load older" goes on below what is shown. The
      // pattern belongs to the profile and region, not to a group: it is cleared first.
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).fill('');
      await openGroup(ws, 'busy/window');
      const status = ws.locator('.logs__status > span').first();
      await status.filter({ hasText: /events · newest first/ }).waitFor();
      const count = async () => parseInt((await status.textContent()).replace(/,/g, ''), 10);
      // The first call may spend its budget narrowing the window; each "Load older" goes on.
      for (let i = 0; i < 6 && (await count()) < 1000; i++) {
        await ws.getByRole('button', { name: 'Load older' }).click();
        await ws.locator('.logs__view[aria-busy="false"]').first().waitFor();
      }
      assert((await count()) >= 1000, 'older pages of the dense second were loaded');
      await openGroup(ws, '/aws/lambda/orders-api');

      // Insights: run the default query to complete, then cancel a second one while it runs.
      await ws.getByRole('tab', { name: 'Insights' }).click();
      await ws.getByRole('button', { name: 'Run' }).click();
      await ws.getByRole('status').filter({ hasText: /^complete\d[\d,]* matched · [\d,]+ records scanned · .+ scanned1 group · started \d\d:\d\d:\d\d$/ }).waitFor();
      const headers = await ws.getByRole('grid', { name: 'Query results' }).locator('[role="columnheader"] .grid__th-label').allTextContents();
      assertEqual(headers, ['@timestamp', '@message', '@logStream'], 'no @ptr column');
      if (shots) await page.screenshot({ path: join(shots, 'logs-insights.png') });
      await page.evaluate(() => { window.__calderixTimers.logs.pollMs = 60_000; });
      await ws.getByRole('button', { name: 'Run' }).click();
      await ws.getByRole('button', { name: 'Cancel' }).click();
      await ws.getByText('Query cancelled. CloudWatch stopped scanning.').waitFor();
      // A cancel before StartQuery answered is shown at once; its StopQuery goes out with the
      // query id, when that answer arrives.
      const stops = async () => (await fake.requests()).filter((r) => r.operation === 'StopQuery').length;
      await until(async () => (await stops()) > 0, 'a StopQuery');
      assertEqual(await stops(), 1, 'one StopQuery');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Lambda: the list, its Insights panel and a log search by invocation',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await openWorkspace(page, host, 'lambda');
      const ws = page.locator('[data-workspace="lambda"]');
      const rows = ws.locator('[data-function]');
      await rows.first().waitFor();
      assertEqual(await rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-function'))),
        ['big', 'busy', 'fails', 'image-fn', 'orders-api', 'payments'], 'sorted by name');
      // Each row: runtime and version, then the last 24 hours' invocations and error rate.
      const figures = ws.locator('[data-function="orders-api"] .lambda__item-figures');
      await figures.waitFor();
      assert(/^\d+(\.\d)?[KM]? · (\d+(\.\d)?%|<0\.1%)$/.test(await figures.textContent()), `the 24-hour figures (${await figures.textContent()})`);
      assertEqual(await figures.getAttribute('title'), 'Last 24 hours: invocations and error rate', 'their tooltip');
      assertEqual(await ws.locator('[data-function="image-fn"] .lambda__item-sub > span').first().textContent(), 'Image · $LATEST', 'an image names its package type');
      // The filter looks at runtimes too.
      const fnFilter = ws.getByRole('searchbox', { name: 'Filter functions' });
      await fnFilter.fill('PYTHON');
      await ws.locator('[data-function="orders-api"]').waitFor({ state: 'detached' });
      assertEqual(await rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-function'))), ['payments'], 'the one Python function');
      await fnFilter.fill('nothing-like-this');
      await ws.getByText('No matching functions.').waitFor();
      await fnFilter.fill('');
      await ws.locator('[data-function="orders-api"]').waitFor();

      await ws.locator('[data-function="payments"]').click();
      await ws.getByText('Duration p95').waitFor();
      await ws.getByRole('group', { name: 'Errors' }).getByText(/ error rate$/).waitFor();
      await ws.getByText(/^Metrics from CloudWatch AWS\/Lambda\. Cold starts come from a Logs Insights query/).waitFor();
      // One cold start of three invocations, read off the REPORT lines by a Logs Insights query.
      await ws.getByText('Init avg 151 ms · max 151 ms').waitFor({ timeout: 15000 });
      assert(await ws.getByText('1 (33%)').isVisible(), 'the cold-start tile');

      // Three invocations in the payments group, grouped with their START, log, END and REPORT lines.
      await ws.getByRole('tab', { name: 'Log search' }).click();
      await ws.getByText(/^12 events · 3 invocations$/).waitFor();
      const groups = ws.locator('[data-invocation]');
      assertEqual(await groups.count(), 3, 'one group per invocation');
      const open = groups.first();
      assertEqual(await open.locator('.log-line').count(), 4, 'the newest invocation is expanded');
      assert(await open.getByText(/^handling order/).isVisible(), 'the runtime prefix is removed');
      if (shots) await page.screenshot({ path: join(shots, 'lambda-search.png') });

      // The form on one row: the pattern, the request ID and Search; the quick filters below it.
      const patternBox = await box(ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }), 'pattern input');
      const idField = ws.getByRole('textbox', { name: 'Request ID' });
      const idBox = await box(idField, 'request ID field');
      const searchBox = await box(ws.getByRole('button', { name: 'Search', exact: true }), 'Search button');
      assert(idBox.x > patternBox.x + patternBox.width && searchBox.x > idBox.x + idBox.width, 'pattern, request ID and Search side by side');
      assert(Math.abs((idBox.y + idBox.height / 2) - (patternBox.y + patternBox.height / 2)) < 4, 'on one line');
      assert(patternBox.width > idBox.width, 'the pattern gets the room');
      const quick = ws.getByRole('group', { name: 'Quick filters' });
      const quickBox = await box(quick, 'quick filters');
      assert(quickBox.y >= patternBox.y + patternBox.height, 'the quick filters sit below the form');
      assert(!(await ws.getByRole('button', { name: 'Clear filters' }).isVisible()), 'nothing to clear yet');

      // A Lambda quick filter sets the pattern and searches: the one cold start.
      const cold = quick.getByRole('button', { name: 'Cold starts' });
      await cold.click();
      await ws.getByText(/^1 event · 1 invocation · filtered$/).waitFor();
      assertEqual(await cold.getAttribute('aria-pressed'), 'true', 'the pill is pressed');
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), '"Init Duration"', 'the pattern is set');
      const coldGroup = ws.locator('[data-invocation="11111111-aaaa-4bbb-8ccc-000000000001"]');
      assertEqual(await coldGroup.locator('.chip', { hasText: /^Cold$/ }).getAttribute('title'), 'Init 151 ms', 'the cold chip tells the init time');
      assertEqual((await box(quick, 'quick filters')).height, quickBox.height, 'Clear filters does not move the results');
      const centres = await quick.getByRole('button').evaluateAll((els) => els.map((e) => { const r = e.getBoundingClientRect(); return r.top + r.height / 2; }));
      assert(Math.max(...centres) - Math.min(...centres) < 3, `the pills and Clear filters share a row (${centres})`);
      if (shots) await page.screenshot({ path: join(shots, 'lambda-search-quick.png') });

      // All lines of that invocation: the pattern goes, its request ID is searched.
      await coldGroup.getByRole('button', { name: 'Show all lines for this invocation' }).click();
      await ws.getByText(/^4 events · 1 invocation · filtered$/).waitFor();
      assertEqual(await idField.inputValue(), '11111111-aaaa-4bbb-8ccc-000000000001', 'the request ID is set');
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), '', 'the pattern is cleared');
      assertEqual(await coldGroup.getByRole('button', { name: 'Show all lines for this invocation' }).count(), 0, 'not offered for the invocation searched');
      const searches = (await fake.requests()).filter((r) => r.operation === 'FilterLogEvents');
      assertEqual(searches[searches.length - 1].params.filterPattern, '"11111111-aaaa-4bbb-8ccc-000000000001"', 'the request ID is searched as a phrase');

      // Clearing the request ID searches again.
      await ws.getByRole('button', { name: 'Clear request ID' }).click();
      await ws.getByText(/^12 events · 3 invocations$/).waitFor();
      assertEqual(await idField.inputValue(), '', 'the field is empty');

      // A request ID does not go with a "?" pattern: a quick filter over it is refused, and
      // Clear filters empties both and searches.
      await idField.fill('11111111-aaaa-4bbb-8ccc-000000000002');
      await quick.getByRole('button', { name: 'Errors' }).click();
      await ws.getByText('A request ID can only be combined with plain term patterns. Clear the filter pattern or the request ID.').waitFor();
      assertEqual(await ws.locator('.lambda__status').count(), 0, 'no status bar under a refused search');
      await ws.getByRole('button', { name: 'Clear filters' }).click();
      await ws.getByText(/^12 events · 3 invocations$/).waitFor();
      assertEqual([await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), await idField.inputValue()], ['', ''], 'both cleared');
      assert(!(await ws.getByRole('button', { name: 'Clear filters' }).isVisible()), 'Clear filters leaves with the filters');

      // Nothing matches: the empty texts of a filtered search.
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).fill('nowhere-to-be-found');
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).press('Enter');
      await ws.getByText('No matching log events').waitFor();
      assert(await ws.getByText('Try a broader pattern, another quick filter or a longer time range.').isVisible(), 'the hint of a filtered search');
      await ws.getByText(/^0 events · 0 invocations · filtered$/).waitFor();

      // "Refresh function" reads what was written since the newest event shown.
      const before = (await fake.requests()).filter((r) => r.operation === 'FilterLogEvents').length;
      await ws.getByRole('button', { name: 'Refresh function', exact: true }).click();
      for (let i = 0; i < 100 && (await fake.requests()).filter((r) => r.operation === 'FilterLogEvents').length === before; i++) await page.waitForTimeout(50);
      assert((await fake.requests()).filter((r) => r.operation === 'FilterLogEvents').length > before, 'the refresh searched for newer events');
      await ws.locator('.lambda__search[aria-busy="false"]').waitFor();
      assertEqual(await ws.getByRole('button', { name: 'Refresh function', exact: true }).locator('svg.spin').count(), 0, 'the refresh control rests once the search is done');

      // A function whose log group does not exist yet says so.
      await ws.locator('[data-function="image-fn"]').click();
      await ws.getByRole('tab', { name: 'Log search' }).click();
      await ws.getByText('This function has no CloudWatch log group yet. Invoke it once, then search again.').waitFor();

      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Logs: tail two groups live and stop',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.control('DELETE', '/requests');
      await fake.control('POST', '/logs/livetail', { tickMs: 250, tickLines: true });
      const ws = await openLogs(page, host, { timers: TIMERS });
      await ws.locator('[data-group="/aws/lambda/orders-api"] .logs__check').click();
      await ws.locator('[data-group="/ecs/web"] .logs__check').click();
      await ws.getByRole('tab', { name: 'Live tail' }).click();
      await ws.getByText('2 log groups checked').waitFor();
      const panel = ws.getByRole('region', { name: 'Live tail of 2 log groups' });
      await panel.getByRole('button', { name: 'Start tail' }).click();
      await panel.getByRole('status').filter({ hasText: /^Live$/ }).waitFor();
      const lines = panel.locator('.log-line');
      await panel.getByText(/^\/ecs\/web live line \d+$/).first().waitFor();
      await panel.getByText(/^\/aws\/lambda\/orders-api live line \d+$/).first().waitFor();
      // With two groups the source names the group and the stream.
      const sources = await lines.locator('.log-line__source').allTextContents();
      assert(sources.includes('/ecs/web › live') && sources.includes('/aws/lambda/orders-api › live'), `sources: ${sources.slice(0, 4)}`);
      const sessions = (await fake.control('GET', '/logs/livetail')).sessions;
      assertEqual(sessions.length, 1, 'one session for both groups');
      assertEqual(sessions[0].ids, ['arn:aws:logs:eu-west-1:123456789012:log-group:/aws/lambda/orders-api', 'arn:aws:logs:eu-west-1:123456789012:log-group:/ecs/web'], 'both ARNs');
      const area = await box(panel.getByRole('log'), 'tail lines');
      assert(area.height >= 150, `the lines fill the panel (${area.height}px)`);
      assert((await box(lines.first(), 'a line')).height < 40, 'one line is one row high');
      await panel.getByText(/^\d+ lines · \d+(\.\d)?\/s$/).waitFor();
      if (shots) await page.screenshot({ path: join(shots, 'logs-tail.png') });

      await panel.getByRole('button', { name: 'Stop', exact: true }).click();
      await panel.getByRole('button', { name: 'Start tail' }).waitFor();
      const kept = await lines.count();
      assert(kept > 0, 'the lines stay readable after the stop');
      for (let i = 0; i < 100 && (await fake.control('GET', '/logs/livetail')).sessions.length > 0; i++) await page.waitForTimeout(50);
      assertEqual((await fake.control('GET', '/logs/livetail')).sessions.length, 0, 'the fake saw the stream close');
      const starts = (await fake.requests()).filter((r) => r.operation === 'StartLiveTail');
      assertEqual(starts.length, 1, 'one StartLiveTail');
      assertEqual(await lines.count(), kept, 'no lines after the stop');

      // Leaving the view stops a running tail.
      await panel.getByRole('button', { name: 'Start tail' }).click();
      await panel.getByRole('status').filter({ hasText: /^Live$/ }).waitFor();
      assertEqual((await fake.control('GET', '/logs/livetail')).sessions.length, 1, 'tailing again');
      await ws.getByRole('tab', { name: 'Search' }).click();
      for (let i = 0; i < 100 && (await fake.control('GET', '/logs/livetail')).sessions.length > 0; i++) await page.waitForTimeout(50);
      assertEqual((await fake.control('GET', '/logs/livetail')).sessions.length, 0, 'the tail stopped with its view');
      await ws.getByRole('tab', { name: 'Live tail' }).click();
      await panel.getByRole('button', { name: 'Start tail' }).waitFor();
      await fake.control('POST', '/logs/livetail', { tickMs: 1000 });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: "Lambda: the function's recent log streams are one list with one Tab stop; the arrows move in it and Enter opens a stream",
    async run({ page, host }) {
      await openWorkspace(page, host, 'lambda');
      const ws = page.locator('[data-workspace="lambda"]');
      await ws.locator('[data-function="orders-api"]').click();
      await ws.getByRole('tab', { name: 'Log streams' }).click();
      const list = ws.getByRole('listbox', { name: 'Log streams' });
      const rows = list.getByRole('option');
      await rows.first().waitFor();
      assertEqual(await rows.evaluateAll((els) => els.map((e) => [e.getAttribute('data-stream'), e.getAttribute('aria-setsize')])),
        [['2026/01/01/[$LATEST]aaaa', '2'], ['2026/01/01/[$LATEST]bbbb', '2']], 'the streams, newest first, in one list');
      assertEqual(await list.locator('[tabindex="0"]').count(), 1, 'one Tab stop');
      assertEqual(await list.locator('button, a[href]').count(), 0, 'no Tab stop inside the rows');
      const scroll = await list.evaluate((el) => getComputedStyle(el).overflowY);
      assertEqual(scroll, 'auto', 'the list scrolls by itself');
      await rows.first().focus();
      await page.keyboard.press('ArrowDown');
      assertEqual(await page.evaluate(() => document.activeElement?.getAttribute('data-stream')), '2026/01/01/[$LATEST]bbbb', 'ArrowDown moves to the next stream');
      await page.keyboard.press('Enter');
      await ws.getByRole('button', { name: 'Back to log streams' }).waitFor();
    },
  },
  {
    name: 'Lambda: start tail & invoke shows the response and the tailed lines',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.control('DELETE', '/requests');
      await fake.control('POST', '/logs/livetail', { tickMs: 200, tickLines: false });
      await openWorkspace(page, host, 'lambda');
      const ws = page.locator('[data-workspace="lambda"]');
      await ws.locator('[data-function="orders-api"]').click();
      const invokeButton = ws.getByRole('button', { name: 'Invoke', exact: true });
      await invokeButton.click();
      const dialog = page.getByRole('dialog', { name: 'Invoke orders-api' });
      await dialog.getByText('Live Tail will start first.', { exact: false }).waitFor();
      const payload = dialog.getByRole('textbox', { name: 'JSON payload' });
      // A trailing comma is refused in the page: neither the tail nor the function starts.
      // The payload is a JSON editor, focused on open and checked as typed.
      await dialog.locator('.cm-editor.cm-focused').waitFor();
      const check = dialog.getByRole('status', { name: 'Payload check' });
      assertEqual(await check.textContent(), 'Valid JSON', 'the starting {} is valid');
      const editorBox = await box(dialog.locator('.cm-editor'), 'payload editor');
      const dialogBox = await box(dialog, 'invoke dialog');
      assert(editorBox.width > dialogBox.width * 0.8 && editorBox.height >= 150, `the editor fills the dialog's width (${editorBox.width} of ${dialogBox.width}, ${editorBox.height} high)`);
      await payload.fill('{"id": 1,}');
      assert((await check.textContent()).startsWith('Not valid JSON yet: '), 'the trailing comma is flagged while typing');
      await dialog.getByRole('button', { name: 'Start tail & invoke' }).click();
      await dialog.getByText('Payload must be valid JSON.').waitFor();
      if (shots) await page.screenshot({ path: join(shots, 'lambda-invoke-dialog.png') });
      const sent = (await fake.requests()).filter((r) => r.operation === 'StartLiveTail' || (r.method === 'POST' && r.path.endsWith('/invocations')));
      assertEqual(sent.length, 0, 'nothing sent');
      await payload.fill('{"id": 1}');
      await dialog.getByText('9 bytes').waitFor();
      assertEqual(await check.textContent(), 'Valid JSON', 'fixed as typed');
      assert(!(await dialog.getByText('Payload must be valid JSON.').isVisible()), 'an edit clears the refusal');
      await dialog.getByRole('button', { name: 'Start tail & invoke' }).click();
      await dialog.waitFor({ state: 'detached' });

      const view = ws.getByRole('region', { name: 'Invocation logs' });
      await view.getByText('Invocation response · 200 · $LATEST').waitFor();
      assert(await view.getByText('"echo": {').isVisible(), 'the response payload, pretty-printed');
      // The invocation's own lines arrive through the tail.
      const table = view.getByRole('table', { name: 'Invocation records' });
      await table.getByText(/^REPORT RequestId: /).waitFor();
      const levels = await table.locator('tbody tr td:nth-child(2)').allTextContents();
      assertEqual(levels[0], 'LAMBDA', 'START is a Lambda line');
      const requestId = await ws.getByRole('combobox', { name: 'Invocation request ID' }).inputValue();
      assert(/^[0-9a-f-]{36}$/.test(requestId), `the invocation is selected (${requestId})`);
      const details = ws.getByRole('complementary', { name: 'Invocation details' });
      await details.getByText('Completed').waitFor();
      assert(await details.getByText('12.34 ms').isVisible(), 'the REPORT duration');
      await ws.getByRole('status').filter({ hasText: /^Live$/ }).waitFor();
      const order = (await fake.requests()).filter((r) => r.operation === 'StartLiveTail' || r.path.endsWith('/invocations')).map((r) => r.operation === 'StartLiveTail' ? 'tail' : 'invoke');
      assertEqual(order, ['tail', 'invoke'], 'the tail starts before the function runs');
      const detailsBox = await box(details, 'details pane');
      const viewBox = await box(view, 'invocation view');
      assert(detailsBox.x >= viewBox.x + viewBox.width - 1, 'the details pane sits right of the records');
      if (shots) await page.screenshot({ path: join(shots, 'lambda-tail-invoke.png') });

      await ws.getByRole('button', { name: 'Stop tail' }).click();
      await ws.getByRole('button', { name: 'Tail function' }).waitFor();
      await ws.getByRole('button', { name: 'Back to log streams' }).click();
      await ws.getByRole('tab', { name: 'Log search' }).waitFor();
      await fake.control('POST', '/logs/livetail', { tickMs: 1000, tickLines: true });
      assertEqual(errors, [], 'no page errors');
    },
  },
];

const ready = await startLogsFake().catch(() => null);
fake = ready;
for (const t of tests) t.host = { env: ready ? ready.env : {} };
