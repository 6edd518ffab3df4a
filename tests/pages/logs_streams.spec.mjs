// The Logs workspace's open group against calderix-headless and the fake AWS endpoint: a stream
// opened from the ECS task panel, the stream reader's pages, the header's copies and summary,
// the Search view's quick filters and "Clear", and the refresh that follows newer events.
import { execFile } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { assert, assertEqual, box } from './harness.mjs';
import { clipboardWrites, openAwsWorkspace, openGroup, openLogs, startLogsFake } from './logs_steps.mjs';

const ERRORS_PATTERN = '?ERROR ?Error ?error ?Exception ?Traceback ?panic';
const ACCOUNT = '123456789012';

// The fake endpoint for every service: Logs, Lambda and ECS meet here.
const fake = await startLogsFake({ keyId: 'AKIDFAKEECS', secret: 'fake-secret-key' }).catch(() => null);


const logReads = async () => (await fake.server.requests()).filter((r) => r.operation === 'GetLogEvents').map((r) => r.params);
const searches = async () => (await fake.server.requests()).filter((r) => r.operation === 'FilterLogEvents').map((r) => r.params);
const summaryValue = (ws, label) => ws.locator('.metric-strip__item').filter({ has: ws.page().locator('.metric-strip__label', { hasText: label }) }).locator('.metric-strip__value');

export const tests = [
  {
    name: 'Logs: a stream read newest first, older pages below until its start, nothing newer, then tailed alone',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const ws = await openLogs(page, host);
      // The scope line names the region the profile chose, as every workspace does.
      await ws.locator('.scope-line', { hasText: /^test · eu-west-1 · / }).waitFor();
      await openGroup(ws, 'app-audit');

      // The summary of the open group.
      await summaryValue(ws, 'Class').getByText('Infrequent access').waitFor();
      assertEqual(await summaryValue(ws, 'Retention').textContent(), '14 days', 'retention');
      assertEqual(await summaryValue(ws, 'KMS').textContent(), 'AWS owned key', 'no key of its own');
      assertEqual(await ws.locator('.metric-strip__label').allTextContents(), ['Size', 'Retention', 'Created', 'Class', 'KMS'], 'one group: no "Selected"');

      await ws.getByRole('tab', { name: 'Streams' }).click();
      await ws.getByText('1 stream · latest activity first · select one to read it').waitFor();
      // A prefix lists by name; prefixes are case-sensitive.
      const prefix = ws.getByRole('textbox', { name: 'Stream name prefix, e.g. ecs/api/ (press Enter)' });
      await prefix.fill('Audit/');
      await prefix.press('Enter');
      await ws.getByText('No streams with this prefix').waitFor();
      await ws.getByText('Stream prefixes are case-sensitive.').waitFor();
      await prefix.fill('audit/');
      await ws.getByRole('button', { name: 'Find' }).click();
      await ws.getByText('1 stream · prefix audit/, by name · select one to read it').waitFor();
      await fake.server.control('DELETE', '/requests');
      await ws.locator('[data-stream="audit/long"]').click();

      const reader = ws.locator('.logs__reader');
      const lines = reader.getByRole('log', { name: 'Stream events' }).locator('.log-line');
      await reader.getByText('200 events · newest first').waitFor();
      assert((await lines.first().textContent()).includes('audit entry 249'), 'the newest event on top');
      assertEqual((await logReads())[0], { logGroupName: 'app-audit', logStreamName: 'audit/long', startFromHead: false, limit: 200 }, 'the first read');

      await reader.getByRole('button', { name: 'Load older' }).click();
      await reader.getByText('250 events · newest first').waitFor();
      assert((await lines.last().textContent()).includes('audit entry 0'), 'the oldest event at the bottom');
      assertEqual(await lines.last().getAttribute('data-level'), 'ERROR', 'its level');
      // The backward token of a short page may still hold events: one more read finds none.
      await reader.getByRole('button', { name: 'Load older' }).click();
      await reader.getByText('Start of stream').waitFor();
      const older = (await logReads()).slice(1);
      assertEqual(older.map((p) => [p.nextToken, p.limit, p.startFromHead]), [['b/50', 200, false], ['b/0', 200, false]], 'older reads follow the backward token');

      await reader.getByRole('button', { name: 'Load newer' }).click();
      await reader.getByText('No newer events yet.').waitFor();
      const newer = (await logReads()).at(-1);
      assertEqual([newer.nextToken, newer.startFromHead], ['f/250', true], 'the newer read follows the forward token from the head');
      assertEqual(await lines.count(), 250, 'nothing was added');

      // Layout: the toolbar above the lines, one line one row high, the list inside the view.
      const toolbar = await box(reader.getByRole('toolbar', { name: 'Log stream' }), 'toolbar');
      const list = await box(reader.getByRole('log', { name: 'Stream events' }), 'lines');
      const main = await box(ws.locator('.logs__main'), 'main');
      const first = await box(lines.first(), 'first line');
      assert(toolbar.y + toolbar.height <= list.y, 'the toolbar sits above the lines');
      assert(list.x >= main.x && list.x + list.width <= main.x + main.width + 1, 'the lines fit the main pane');
      assert(first.height < 40, `one event is one row (${first.height})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-logs-stream-reader.png') });

      // "Tail this stream" tails only this stream of only this group.
      await reader.getByRole('button', { name: 'Tail this stream' }).click();
      await ws.getByRole('tab', { name: 'Live tail', selected: true }).waitFor();
      assertEqual(await ws.getByRole('textbox', { name: 'Stream names, comma separated (up to 100)' }).inputValue(), 'audit/long', 'the stream to tail');
      await ws.getByRole('region', { name: 'Live tail of app-audit' }).waitFor();

      // "Back to streams" returns to the list, which was kept.
      await ws.getByRole('tab', { name: 'Streams' }).click();
      await reader.getByRole('button', { name: 'Back to streams' }).click();
      await ws.locator('[data-stream="audit/long"]').waitFor();
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Logs: "Open in Logs" of an ECS task opens its group on its stream',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const now = Date.now();
      await fake.server.control('POST', '/fixture', {
        service: 'logs',
        operation: 'GetLogEvents',
        fixture: { response: { events: [{ timestamp: now - 2000, ingestionTime: now - 1900, message: 'GET /ready 200' }, { timestamp: now - 1000, ingestionTime: now - 900, message: 'WARN slow upstream' }], nextForwardToken: 'f/2', nextBackwardToken: 'b/0' } },
      });
      const ecs = await openAwsWorkspace(page, host, 'ecs');
      await ecs.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      const main = ecs.locator('.ecs__main');
      await main.getByRole('tab', { name: /^Tasks/ }).click();
      await main.locator('.ecs__task-row').first().click();
      const panel = page.getByRole('complementary', { name: 'Task' });
      await panel.getByRole('tab', { name: 'Logs' }).click();
      const source = await panel.getByText(/\/ecs\/web › /).textContent();
      const stream = source.split(' › ')[1].trim();
      await panel.getByRole('button', { name: 'Open in Logs' }).click();

      const ws = page.locator('[data-workspace="logs"]');
      await ws.locator('.logs__title').getByText('/ecs/web', { exact: true }).waitFor();
      await ws.getByRole('tab', { name: 'Streams', selected: true }).waitFor();
      const reader = ws.locator('.logs__reader');
      await reader.getByText(stream, { exact: true }).waitFor();
      await reader.getByText('2 events · newest first').waitFor();
      const lines = reader.locator('.log-line');
      assert((await lines.first().textContent()).includes('WARN slow upstream'), 'newest first');
      assertEqual(await ws.locator('.logs__arn').textContent(), `arn:aws:logs:eu-west-1:${ACCOUNT}:log-group:/ecs/web`, 'the ARN line');
      const reads = await logReads();
      assert(reads.some((p) => p.logGroupName === '/ecs/web' && p.logStreamName === stream && p.limit === 200 && p.startFromHead === false), 'read the task stream');
      await page.screenshot({ path: join(tmpdir(), 'calderix-logs-stream-request.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Logs: the header copies names and ARNs, quick filters and Clear search at once, refresh adds newer events',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const copied = clipboardWrites(page);
      const ws = await openLogs(page, host);
      await openGroup(ws, '/aws/lambda/orders-api');
      await ws.locator('[data-group="/ecs/web"] .logs__check').click();

      // Two groups: the title counts them, copies the names, and offers each ARN.
      const title = ws.locator('.logs__title');
      await title.getByText('2 log groups').waitFor();
      assertEqual(await ws.locator('.logs__arn').textContent(), '/aws/lambda/orders-api · /ecs/web', 'the names under the title');
      assertEqual(await summaryValue(ws, 'Selected').textContent(), '2 groups', 'the summary counts them');
      await title.getByRole('button').click();
      await title.getByRole('button', { name: 'Copied name' }).waitFor();
      await title.getByRole('button').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Copy /ecs/web' }).click();
      // The title says so once the write was answered, so its request has gone out.
      await title.getByRole('button', { name: 'Copied /ecs/web' }).waitFor();
      assertEqual(copied, ['/aws/lambda/orders-api\n/ecs/web', `arn:aws:logs:eu-west-1:${ACCOUNT}:log-group:/ecs/web`], 'the names, then one ARN');

      // One group: "ARN".
      await openGroup(ws, '/aws/lambda/orders-api');
      await title.getByRole('button').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Copy ARN' }).click();
      await title.getByRole('button', { name: 'Copied ARN' }).waitFor();
      assertEqual(copied[2], `arn:aws:logs:eu-west-1:${ACCOUNT}:log-group:/aws/lambda/orders-api`, 'its ARN');

      // The pattern help puts an example into the field.
      await ws.getByRole('button', { name: 'Filter pattern help' }).click();
      const help = page.getByRole('dialog', { name: 'CloudWatch filter patterns' });
      await help.getByText('Patterns are passed to CloudWatch as written and searched across every stream in the log group. Terms are case-sensitive; separate terms must all match.').waitFor();
      await help.getByRole('button', { name: 'ERROR -healthcheck' }).click();
      await help.waitFor({ state: 'detached' });
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), 'ERROR -healthcheck', 'the example in the field');
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).fill('');

      // The search ran by itself; a quick filter sets the pattern and searches at once.
      const status = ws.locator('.logs__status > span').first();
      await status.filter({ hasText: /^\d+ events · newest first$/ }).waitFor();
      const before = parseInt(await status.textContent(), 10);
      const quick = ws.getByRole('group', { name: 'Quick filters' });
      const pill = quick.getByRole('button', { name: 'Errors', exact: true });
      assertEqual(await pill.getAttribute('title'), `Lines containing an error level, an exception or a panic · ${ERRORS_PATTERN}`, 'the pill tooltip');
      await fake.server.control('DELETE', '/requests');
      await pill.click();
      await ws.getByText('No matching log events').waitFor();
      await ws.getByText('Try a broader pattern or a longer time range.').waitFor();
      await status.getByText('0 events · newest first · filtered').waitFor();
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), ERRORS_PATTERN, 'the pattern field');
      assertEqual(await pill.getAttribute('aria-pressed'), 'true', 'the pill is pressed');
      assert((await searches()).every((p) => p.filterPattern === ERRORS_PATTERN), 'searched with its pattern');

      // Layout: the quick filters sit under the search bar and above the results.
      const form = await box(ws.locator('.logs__form').first(), 'search bar');
      const pills = await box(quick, 'quick filters');
      const empty = await box(ws.getByText('No matching log events'), 'empty state');
      assert(form.y + form.height <= pills.y && pills.y + pills.height <= empty.y, 'bar, filters, results from top to bottom');
      await page.screenshot({ path: join(tmpdir(), 'calderix-logs-quick-filter.png') });

      // "Clear" empties the pattern and searches everything again.
      await quick.getByRole('button', { name: 'Clear' }).click();
      await status.filter({ hasText: /^\d+ events · newest first$/ }).waitFor();
      assertEqual(await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).inputValue(), '', 'the field is empty');
      assertEqual(await quick.getByRole('button', { name: 'Clear' }).count(), 0, 'no "Clear" without a pattern');
      assertEqual(parseInt(await status.textContent(), 10), before, 'the same events as at first');

      // A new invocation writes four lines; "Refresh search" reads from the newest shown and puts them on top.
      const exec = promisify(execFile);
      // The endpoint by option, as Debian's aws CLI 2.9 reads no AWS_ENDPOINT_URL; no payload, as
      // versions 1 and 2 read one differently.
      await exec('aws', ['lambda', 'invoke', '--function-name', 'orders-api', '--region', 'eu-west-1', '--endpoint-url', fake.env.AWS_ENDPOINT_URL, '/dev/null'], {
        env: { ...process.env, ...fake.env, AWS_PROFILE: 'test', AWS_PAGER: '' },
      });
      await fake.server.control('DELETE', '/requests');
      await ws.getByRole('button', { name: 'Refresh search' }).click();
      await status.getByText(`${before + 4} events · newest first`).waitFor();
      const lines = ws.getByRole('log', { name: 'Search results' }).locator('.log-line');
      assertEqual(await lines.first().getAttribute('data-level'), 'LAMBDA', 'the REPORT line on top');
      assert((await lines.first().textContent()).includes('REPORT RequestId'), 'the newest line first');
      const follow = await searches();
      assert(follow.length >= 1 && follow.every((p) => p.logGroupName === '/aws/lambda/orders-api' && !p.nextToken), `follow reads start afresh (${JSON.stringify(follow)})`);
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Logs: a group found by pattern is described when opened; a refused describe leaves its details unknown',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const ws = await openLogs(page, host);
      const filter = ws.getByRole('searchbox', { name: 'Filter log groups' });
      await filter.fill('orders');
      await filter.press('Enter');
      await ws.getByText('Case-sensitive match orders').waitFor();
      await ws.locator('[data-group="/aws/lambda/orders-api"]').getByText('—').waitFor();

      // A pattern search leaves out the details: opening the group reads them.
      await fake.server.control('DELETE', '/requests');
      await openGroup(ws, '/aws/lambda/orders-api');
      await summaryValue(ws, 'Retention').getByText('14 days').waitFor();
      const described = (await fake.server.requests()).filter((r) => r.operation === 'DescribeLogGroups');
      assertEqual(described.map((r) => r.params.logGroupNamePrefix), ['/aws/lambda/orders-api'], 'one describe of the opened group');

      // Refused: a banner, and the summary stays unknown.
      await filter.fill('payments');
      await filter.press('Enter');
      await ws.locator('[data-group="/aws/lambda/payments"]').waitFor();
      await fake.server.control('POST', '/fixture', { service: 'logs', operation: 'DescribeLogGroups', fixture: { error: { status: 400, code: 'ServiceUnavailableException', message: 'try later' } } });
      await ws.locator('[data-group="/aws/lambda/payments"]').click();
      const banner = ws.locator('.logs__main').getByRole('alert');
      await banner.getByText(/^Could not read the log group\./).waitFor();
      assertEqual(await summaryValue(ws, 'Size').textContent(), '—', 'the size is not known');
      assertEqual(await summaryValue(ws, 'KMS').textContent(), '—', 'nor the key');
      await page.screenshot({ path: join(tmpdir(), 'calderix-logs-describe-refused.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];
