// The Insights view of the Logs workspace against calderix-headless and the fake AWS endpoint
// (tests/fakes/aws/services/logs.mjs, AWS_ENDPOINT_URL): a profile switch stops the running
// query, no poll follows a cancel once the tab is left, and a poll that fails once is retried.
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { awsProfiles } from './aws_scope.mjs';
import { assert, assertEqual, until } from './harness.mjs';
import { openGroup, openLogs } from './logs_steps.mjs';

const POLL_MS = 100;
let fake = null;
let profiles = null;
process.on('exit', () => {
  fake?.stop();
  profiles?.remove();
});

const requests = async (operation) => (await fake.requests()).filter((r) => r.operation === operation);
/** Waits until the fake has seen `count` calls of the operation. */
async function seen(page, operation, count = 1) {
  for (let i = 0; i < 200; i++) {
    const got = await requests(operation);
    if (got.length >= count) return got;
    await page.waitForTimeout(POLL_MS / 2);
  }
  throw new Error(`fewer than ${count} ${operation} calls`);
}

async function openInsights(page, host, pollMs) {
  const ws = await openLogs(page, host, { timers: { logs: { pollMs } } });
  await openGroup(ws, '/aws/lambda/orders-api');
  await ws.getByRole('tab', { name: 'Insights' }).click();
  return ws;
}

export const tests = [
  {
    name: 'Insights: switching profile stops the running query and says so',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.reset();
      const ws = await openInsights(page, host, 60_000);
      await ws.getByRole('button', { name: 'Run' }).click();
      await ws.getByRole('button', { name: 'Cancel' }).waitFor();
      const [start] = await seen(page, 'StartQuery');
      assertEqual(start.params.limit, 1000, 'the default row limit');

      await page.getByRole('combobox', { name: 'AWS profile' }).click();
      await page.getByRole('option', { name: 'other' }).click();
      await ws.getByText('The profile or region changed, so the running query was stopped.').waitFor();
      const stops = await seen(page, 'StopQuery');
      assertEqual(stops.length, 1, 'one StopQuery');
      assertEqual(stops[0].accessKey, 'AKIDFAKEEC2', 'stopped with the profile that started it');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Insights: after Cancel and leaving the tab no poll follows',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.reset();
      // The query never ends on its own.
      await fake.control('POST', '/fixture', { service: 'logs', operation: 'GetQueryResults', fixture: { response: { status: 'Running', results: [], statistics: { recordsMatched: 0, recordsScanned: 5, bytesScanned: 500 } } } });
      const ws = await openInsights(page, host, POLL_MS);
      await ws.getByRole('button', { name: 'Run' }).click();
      await seen(page, 'GetQueryResults', 2);
      await ws.getByText('Running query…').waitFor();
      await ws.getByRole('button', { name: 'Cancel' }).click();
      await ws.getByText('Query cancelled. CloudWatch stopped scanning.').waitFor();
      await ws.getByRole('tab', { name: 'Search' }).click();
      // A poll the page sent just before the cancel can reach the fake after it: let those land
      // (no new poll for three intervals) before counting.
      await until(async () => {
        const before = (await requests('GetQueryResults')).length;
        await page.waitForTimeout(POLL_MS * 3);
        return (await requests('GetQueryResults')).length === before;
      }, 'the polls in flight at the cancel');
      const polls = (await requests('GetQueryResults')).length;
      // Ten poll intervals later still no further poll.
      await page.waitForTimeout(POLL_MS * 10);
      assertEqual((await requests('GetQueryResults')).length, polls, 'no poll after the cancel');
      assertEqual((await requests('StopQuery')).length, 1, 'one StopQuery');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Insights: a poll that fails once is retried and the run finishes',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.reset();
      const ws = await openInsights(page, host, POLL_MS);
      await fake.control('POST', '/faults', { kind: 'error', operation: 'GetQueryResults', code: 'InvalidParameterException', message: 'Injected failure', status: 400, count: 1 });
      await ws.getByRole('button', { name: 'Run' }).click();
      await ws.getByRole('status').filter({ hasText: /^complete/ }).waitFor();
      const polls = await requests('GetQueryResults');
      assert(polls.length >= 4, `the failed poll was repeated (${polls.length} polls)`);
      assertEqual(await ws.getByText('Injected failure').count(), 0, 'no error shown');
      assert(!(await ws.getByRole('button', { name: 'Run' }).isDisabled()), 'Run is offered again');
      await ws.getByRole('grid', { name: 'Query results' }).waitFor();
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Insights: the status line of a finished query stays in view at laptop sizes',
    host: { env: { CALDERIX_TEST_PAGE_ZOOM: '1' } },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      await fake.reset();
      const ws = await openInsights(page, host, POLL_MS);
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      await ws.getByRole('button', { name: 'Run' }).click();
      const status = ws.getByRole('status').filter({ hasText: /^complete/ });
      await status.waitFor();
      // Window sizes; the page lays them out at its zoom of 1.15.
      for (const [width, height] of [[1366, 768], [1024, 640]]) {
        await page.setViewportSize({ width, height });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        // Boxes and the window's height both in window pixels.
        const seen = await status.evaluate((el) => {
          const r = el.getBoundingClientRect();
          return { bottom: r.bottom, top: r.top, view: window.innerHeight };
        });
        assert(seen.top >= 0 && seen.bottom <= seen.view + 1, `at ${width}x${height} the status line is in view: ${JSON.stringify(seen)}`);
      }
    },
  },
];

try {
  fake = await startFakeAws();
  // Two keys the fake knows, so each request shows which profile made it.
  profiles = awsProfiles({ test: { region: 'eu-west-1', key: 'AKIDFAKEEC2' }, other: { region: 'eu-west-1', key: 'AKIDFAKEECS' } });
  for (const t of tests) t.host = { env: { ...profiles.env, AWS_ENDPOINT_URL: fake.url, ...(t.host?.env ?? {}) } };
} catch {
  fake = null;
}
