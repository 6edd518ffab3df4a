// The Step Functions workspace against calderix-headless, whose client talks to the fake AWS
// endpoint's states module (tests/fakes/aws/services/states.mjs) through AWS_ENDPOINT_URL_SFN.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fakeWithProfile, openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual } from './harness.mjs';

let fake = null;

export const tests = [
  {
    name: 'Step Functions: an execution graph, timeline and events; a redrive of a run ended in a Fail state; a stop',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'sfn');
      await ws.locator('[data-machine="Orders"]').click();
      await ws.locator('[data-run="run-failed"]').click();

      await ws.getByRole('img', { name: /^Charge, Task, Caught/ }).waitFor();
      assert(await ws.getByRole('img', { name: /^Give up, Fail, Failed/ }).isVisible(), 'the Fail state failed');
      assert(await ws.getByRole('img', { name: 'Done, Succeed, not run' }).isVisible(), 'Done did not run');
      await page.screenshot({ path: join(tmpdir(), 'calderix-sfn-graph.png') });
      await ws.getByRole('tab', { name: 'Timeline' }).click();
      assertEqual(await ws.locator('[data-timeline]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-timeline'))), ['Charge', 'Give up'], 'timeline rows in order of entry');
      await ws.getByRole('tab', { name: 'Events (7)' }).click();
      assertEqual(await ws.locator('[data-event]').count(), 7, 'seven events');
      assert((await ws.locator('[data-event="5"]').textContent()).includes('Card.Declined'), 'the failed task names its error');

      await ws.getByRole('button', { name: 'Redrive', exact: true }).click();
      const strip = ws.getByRole('group', { name: 'Confirm redrive' });
      assert((await strip.textContent()).includes('Charge failed (Card.Declined) and was caught, so the run ended in the Fail state Give up.'), 'the redrive warns of the Fail state');
      await strip.getByRole('button', { name: 'Redrive anyway' }).click();
      await ws.getByText('Redrive requested. Waiting for the execution to report it…').waitFor();
      const redrives = (await fake.requests()).filter((r) => r.operation === 'RedriveExecution');
      assertEqual(redrives.length, 1, 'one redrive');

      await ws.getByRole('button', { name: 'Back to executions' }).click();
      await ws.locator('[data-run="run-running"]').click();
      await ws.getByRole('img', { name: /^Charge, Task, Running/ }).waitFor();
      await ws.getByRole('button', { name: 'Stop', exact: true }).click();
      await ws.getByRole('group', { name: 'Confirm stop' }).getByRole('button', { name: 'Stop execution' }).click();
      await ws.getByText('Stop requested. The execution ends after its current step.').waitFor();
      const stops = (await fake.requests()).filter((r) => r.operation === 'StopExecution');
      assertEqual(stops.map((r) => [r.params.error, r.params.cause]), [['Calderix.Stopped', 'Stopped from Calderix.']], 'the stop names itself');
      assertEqual(errors, [], 'no page errors');
    },
  },
];

fake = await fakeWithProfile('SFN', 'AKIDFAKESFN').catch(() => null);
const ready = fake;
for (const t of tests) t.host = { env: ready ? ready.env : {} };
