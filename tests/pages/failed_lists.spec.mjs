// Failed listings say only what is so: against an endpoint that answers every call with 500, each
// AWS workspace's list fails, and what it shows beside the failure names the region the call went
// to (the profile's eu-west-1, never "default region"), never asks for a profile when one is
// chosen, and shows no counts it does not have (EC2's state filters carry no numbers). A long
// unbroken word in a failure wraps inside its notice.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1).
import { loadedState } from './accessibility_walk.mjs';
import { assert } from './harness.mjs';
import { openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

const fake = await startLogsFake().catch(() => null);

// Each workspace: whether its list pane has a scope line (profile · region · count).
const CASES = [
  ['alarms', true],
  ['cloudwatch', true],
  ['logs', true],
  ['lambda', true],
  ['ecs', false],
  ['ec2', true],
  ['sfn', true],
  ['rds', true],
  ['dynamodb', true],
  ['sqs', true],
  ['msk', true],
  ['valkey', true],
  ['s3', false],
  ['alb', true],
  ['vpc', true],
];

// What a failed listing shows: an error notice, a failed empty state or an alert, nothing busy.
const FAILED = '.notice, .empty-state, [role="alert"]';

export const tests = [
  {
    name: 'Failed lists: against an endpoint answering 500, every list names the region used, asks for no chosen profile and shows no counts',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    timeoutMs: 180_000,
    async run({ page, host }) {
      await fake.server.reset();
      await fake.server.control('POST', '/faults', { kind: 'serverError', status: 500 });
      await openAwsWorkspace(page, host, 'alarms');
      // Every untruth of the walk, so that one run names them all.
      const untrue = [];
      const expect = (holds, what) => holds || untrue.push(what);
      for (const [id, scoped] of CASES) {
        await page.locator(`.rail [data-service="${id}"]`).click();
        const ws = page.locator(`[data-workspace="${id}"]`);
        await loadedState(page, id, FAILED, `the failed ${id} list`, 60_000);
        const text = await ws.innerText();
        expect(!/default region/i.test(text), `${id} says "default region" though the profile names eu-west-1`);
        expect(!/Choose an AWS profile/i.test(text), `${id} asks for an AWS profile with "test" chosen`);
        if (scoped) {
          const line = await ws.locator('.scope-line').first().innerText();
          expect(line === 'test · eu-west-1', `${id}'s scope line reads "${line}", not "test · eu-west-1"`);
        }
      }
      // EC2 shows its state filters beside the error, without counts it does not have.
      await page.locator('.rail [data-service="ec2"]').click();
      const filters = await page.locator('[data-workspace="ec2"]').getByRole('group', { name: 'Instance state' }).getByRole('button').allInnerTexts();
      expect(JSON.stringify(filters) === JSON.stringify(['All', 'Running', 'Stopped', 'Other']), `EC2's state filters beside its error read ${filters.join(' | ')}`);
      assert(untrue.length === 0, `failed lists say what is not so:\n  ${untrue.join('\n  ')}`);
    },
  },
];

// A failure's sentence can carry a long unbroken word (a proxy URL, an ARN, a peer's message):
// it wraps inside its notice instead of running past it.
const LONG = `HTTPS_PROXY=http://user:password@${'proxy-'.repeat(30)}example.internal:3128`;
tests.push({
  name: 'Failed lists: a long unbroken word in a failure wraps inside its notice',
  host: { env: fake ? fake.env : {} },
  browser: { viewport: { width: 1024, height: 640 } },
  async run({ page, host }) {
    await fake.server.reset();
    await fake.server.control('POST', '/faults', { kind: 'error', service: 'ec2', code: 'InvalidParameterValue', message: LONG, status: 400 });
    const ws = await openAwsWorkspace(page, host, 'ec2');
    const notice = ws.locator('.notice').filter({ hasText: 'proxy-proxy' }).first();
    await notice.waitFor({ timeout: 30_000 });
    const [n, pane] = [await notice.boundingBox(), await ws.locator('.resource-pane').first().boundingBox()];
    const inner = await notice.evaluate((e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));
    assert(inner.scroll <= inner.client + 1, `the notice holds its text (${inner.scroll} > ${inner.client})`);
    assert(n.x + n.width <= pane.x + pane.width + 1, `the notice lies inside its pane (${JSON.stringify(n)} in ${JSON.stringify(pane)})`);
  },
});
