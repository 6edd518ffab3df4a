// The ECS task panel's log search and live tail against calderix-headless and the fake AWS
// endpoint: the search goes to CloudWatch Logs' FilterLogEvents on the task's own stream over the
// task's run, the tail to StartLiveTail on that stream.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assert, assertEqual, box } from './harness.mjs';
import { openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

const PROBLEMS = '?ERROR ?Error ?error ?WARN ?WARNING ?warn ?Exception ?Traceback ?panic';

const fake = await startLogsFake({ keyId: 'AKIDFAKEECS', secret: 'fake-secret-key', options: ['--settle-after', '2'] }).catch(() => null);

async function openTaskLogs(page, host, status = 'Running') {
  const ws = await openAwsWorkspace(page, host, 'ecs');
  await ws.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
  const main = ws.locator('.ecs__main');
  await main.getByRole('tab', { name: /^Tasks/ }).click();
  if (status !== 'Running') {
    await main.getByRole('combobox', { name: 'Task status' }).click();
    await page.getByRole('option', { name: status }).click();
  }
  // After a change of status the list still shows the tasks it had until the new ones come: pick
  // a row that can only be of the status asked for (a running row says so; the stopped list has
  // no status column, so its row is the fake's one stopped task of web).
  await main.locator('.ecs__task-row', { hasText: status === 'Running' ? 'Running' : '2c3d4e5f' }).first().click();
  const panel = page.getByRole('complementary', { name: 'Task' });
  await panel.getByRole('tab', { name: 'Logs' }).click();
  await panel.getByText(/\/ecs\/web › ecs\/web\//).waitFor();
  return panel;
}

/** The task's stream as the panel shows it. */
async function streamOf(panel) {
  const line = await panel.getByText(/\/ecs\/web › /).textContent();
  return line.split(' › ')[1].trim();
}

export const tests = [
  {
    name: 'ECS task: search the container stream for warnings and errors over the task run, and back to all lines',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const now = Date.now();
      await fake.server.control('POST', '/fixture', {
        service: 'logs',
        operation: 'FilterLogEvents',
        fixture: {
          response: {
            events: [
              { logStreamName: 'x', timestamp: now - 5000, ingestionTime: now - 4900, message: 'WARN pool nearly full', eventId: 'e1' },
              { logStreamName: 'x', timestamp: now - 3000, ingestionTime: now - 2900, message: 'ERROR upstream timeout', eventId: 'e2' },
            ],
            searchedLogStreams: [],
          },
        },
      });
      await fake.server.control('POST', '/fixture', {
        service: 'logs',
        operation: 'GetLogEvents',
        fixture: { response: { events: [{ timestamp: now - 1000, ingestionTime: now - 900, message: 'GET /health 200' }], nextForwardToken: 'f/1', nextBackwardToken: 'b/0' } },
      });
      const panel = await openTaskLogs(page, host);
      await panel.getByText('1 event · newest first').waitFor();
      const stream = await streamOf(panel);
      await fake.server.control('DELETE', '/requests');

      const toggle = panel.getByRole('button', { name: 'Search warnings and errors' });
      await toggle.click();
      await panel.getByRole('button', { name: 'Show all lines' }).waitFor();
      assertEqual(await panel.getByRole('textbox', { name: 'CloudWatch filter pattern (Enter to search)' }).inputValue(), PROBLEMS, 'the problem pattern fills the field');
      await panel.getByText(/^\d+ matching · newest first$/).waitFor();
      await panel.getByText('ERROR upstream timeout').first().waitFor();
      const lines = panel.getByRole('log', { name: 'Logs' }).locator('.log-line');
      assertEqual(await lines.first().getAttribute('data-level'), 'ERROR', 'the newest first, with its level');

      const sent = (await fake.server.requests()).filter((r) => r.operation === 'FilterLogEvents');
      assert(sent.length > 0, 'the search reached CloudWatch Logs');
      for (const r of sent) {
        assertEqual([r.params.logGroupName, r.params.logStreamNames, r.params.filterPattern], ['/ecs/web', [stream], PROBLEMS], 'the task stream with the problem pattern');
        assert(r.params.endTime <= Date.now() && r.params.startTime >= Date.now() - 30 * 86_400_000, 'inside the task window');
      }

      // Layout: the search bar above the lines, inside the 420-pixel panel.
      const field = await box(panel.getByRole('textbox', { name: 'CloudWatch filter pattern (Enter to search)' }), 'filter');
      const list = await box(panel.getByRole('log', { name: 'Logs' }), 'lines');
      const p = await box(panel, 'panel');
      assert(field.y + field.height <= list.y && list.x >= p.x && list.x + list.width <= p.x + p.width + 1, 'the lines sit under the search bar inside the panel');
      await page.screenshot({ path: join(tmpdir(), 'calderix-ecs-task-search.png') });

      // "Show all lines" ends the search: the stream's own page is back.
      await panel.getByRole('button', { name: 'Show all lines' }).click();
      await panel.getByText('1 event · newest first').waitFor();
      await panel.getByText('GET /health 200').waitFor();
      assertEqual(await panel.getByRole('textbox', { name: 'CloudWatch filter pattern (Enter to search)' }).inputValue(), '', 'the field is cleared');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'ECS task: a typed pattern with no match while the task ran',
    host: { env: fake ? fake.env : {} },
    async run({ page, host }) {
      await fake.server.reset();
      const panel = await openTaskLogs(page, host);
      const field = panel.getByRole('textbox', { name: 'CloudWatch filter pattern (Enter to search)' });
      await field.fill('"never logged"');
      await field.press('Enter');
      await panel.getByText('No matching events while this task ran.').waitFor();
      await panel.getByText('0 matching · newest first').waitFor();
    },
  },
  {
    name: 'ECS task: a running task tails its container live; a stopped one offers no tail',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      const panel = await openTaskLogs(page, host);
      const stream = await streamOf(panel);
      const now = Date.now();
      await fake.server.control('POST', '/logs/livetail', {
        tickMs: 100,
        script: [{ update: { sessionMetadata: { sampled: false }, sessionResults: [{ logGroupIdentifier: '/ecs/web', logStreamName: stream, message: 'GET /orders 200 from the tail', timestamp: now, ingestionTime: now }] } }],
      });
      await panel.getByRole('button', { name: 'Live tail this container (billed per minute)' }).click();
      const tail = panel.getByRole('region', { name: /^Live tail of / });
      await tail.getByText('GET /orders 200 from the tail').waitFor();
      await tail.getByText('Live', { exact: true }).waitFor();
      const sessions = (await fake.server.control('GET', '/logs/livetail')).sessions;
      assertEqual(sessions.length, 1, 'one session');
      assert(/^arn:aws:logs:eu-west-1:\d{12}:log-group:\/ecs\/web$/.test(sessions[0].ids[0]), `the group ARN (${sessions[0].ids[0]})`);
      assertEqual(sessions[0].names, [stream], 'only the task stream');
      assert(!(await panel.getByRole('textbox', { name: 'CloudWatch filter pattern (Enter to search)' }).isVisible()), 'no filter while tailing');
      const t = await box(tail, 'tail');
      const p = await box(panel, 'panel');
      assert(t.x >= p.x && t.x + t.width <= p.x + p.width + 1 && t.height >= 200, 'the compact tail fits the panel');
      await page.screenshot({ path: join(tmpdir(), 'calderix-ecs-task-tail.png') });

      await panel.getByRole('button', { name: 'Stop live tail' }).click();
      await panel.getByRole('textbox', { name: 'CloudWatch filter pattern (Enter to search)' }).waitFor();
      // The stop reaches CloudWatch: the session closes (each look is a round trip to the fake).
      let open = 1;
      for (let i = 0; i < 500 && open > 0; i++) open = (await fake.server.control('GET', '/logs/livetail')).sessions.length;
      assertEqual(open, 0, 'the session closed');
      assertEqual(errors, [], 'no page errors');

      // A stopped task: no tail button.
      const stopped = await openTaskLogs(page, host, 'Stopped');
      await stopped.getByRole('button', { name: 'Search warnings and errors' }).waitFor();
      assertEqual(await stopped.getByRole('button', { name: 'Live tail this container (billed per minute)' }).count(), 0, 'no tail for a stopped task');
    },
  },
];
