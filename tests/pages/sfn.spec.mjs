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

      await ws.getByRole('button', { name: /^Charge, Task, Caught/ }).waitFor();
      assert(await ws.getByRole('button', { name: /^Give up, Fail, Failed/ }).isVisible(), 'the Fail state failed');
      assert(await ws.getByRole('button', { name: 'Done, Succeed, not run' }).isVisible(), 'Done did not run');
      await page.screenshot({ path: join(tmpdir(), 'calderix-sfn-graph.png') });
      await ws.getByRole('tab', { name: 'Timeline' }).click();
      assertEqual(await ws.locator('[data-timeline]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-timeline'))), ['Charge', 'Give up'], 'timeline rows in order of entry');
      await ws.getByRole('tab', { name: /^Events/ }).click();
      assertEqual(await ws.locator('[data-event]').count(), 7, 'seven events');
      assert((await ws.locator('[data-event="5"]').textContent()).includes('Card.Declined'), 'the failed task names its error');

      await ws.getByRole('button', { name: 'Redrive', exact: true }).click();
      const strip = ws.getByRole('alertdialog', { name: 'Confirm redrive' });
      assert((await strip.textContent()).includes('Charge failed (Card.Declined) and was caught, so the run ended in the Fail state Give up.'), 'the redrive warns of the Fail state');
      await strip.getByRole('button', { name: 'Redrive anyway' }).click();
      await ws.getByText('Redrive requested. Waiting for the execution to report it…').waitFor();
      const redrives = (await fake.requests()).filter((r) => r.operation === 'RedriveExecution');
      assertEqual(redrives.length, 1, 'one redrive');

      await ws.getByRole('button', { name: 'Back to executions' }).click();
      await ws.locator('[data-run="run-running"]').click();
      await ws.getByRole('button', { name: /^Charge, Task, Running/ }).waitFor();
      await ws.getByRole('button', { name: 'Stop', exact: true }).click();
      await ws.getByRole('alertdialog', { name: 'Confirm stop' }).getByRole('button', { name: 'Stop execution' }).click();
      await ws.getByText('Stop requested. The execution ends after its current step.').waitFor();
      const stops = (await fake.requests()).filter((r) => r.operation === 'StopExecution');
      assertEqual(stops.map((r) => [r.params.error, r.params.cause]), [['Calderix.Stopped', 'Stopped from Calderix.']], 'the stop names itself');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Step Functions: statistics and recent runs, a start checked as JSON, input and output, a state\'s details and the definition',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'sfn');
      await ws.locator('[data-machine="Orders"]').click();
      await ws.locator('[data-run="run-ok"]').waitFor();

      // Three of four runs finished: two succeeded, one failed.
      const strip = ws.locator('.metric-strip__item');
      assertEqual(await strip.locator('.metric-strip__label').allTextContents(), ['Success rate', 'Failed', 'Running', 'Median duration', 'Slowest'], 'the statistics');
      assertEqual(await strip.first().locator('.metric-strip__value').textContent(), '66.7%', 'success rate');
      const runs = ws.getByRole('region', { name: 'Recent runs' }).getByRole('listbox', { name: 'Recent runs' });
      const bars = runs.getByRole('option');
      assertEqual(await bars.count(), 4, 'one bar per run');
      const heights = await runs.locator('.sfn__run-fill').evaluateAll((els) => els.map((el) => el.getBoundingClientRect().height));
      const chart = await ws.locator('.sfn__recent-bars').boundingBox();
      assert(heights.every((h) => h >= chart.height * 0.06 - 1 && h <= chart.height + 0.5), `bars within the chart: ${heights}`);
      assertEqual(await ws.getByRole('tab', { name: /^Executions/ }).textContent(), 'Executions4', 'the tab counts the loaded runs');
      await page.screenshot({ path: join(tmpdir(), 'calderix-sfn-machine.png') });

      // The strip is one Tab stop: End puts the cursor, drawn, on the newest run (the right end) and
      // Enter opens it; a click opens the run of its bar.
      assertEqual(await runs.locator('[tabindex="0"]').count(), 1, 'the strip is one Tab stop');
      const nameOf = async (bar) => (await bar.getAttribute('aria-label')).split(', ')[0];
      const newest = await nameOf(bars.last());
      await runs.locator('[tabindex="0"]').focus();
      await page.keyboard.press('End');
      assert(await bars.last().evaluate((el) => el === document.activeElement && el.matches(':focus-visible') && getComputedStyle(el).outlineStyle === 'solid'), 'End puts the focus, with its ring, on the newest bar');
      await page.keyboard.press('Enter');
      await ws.locator(`[data-execution="${newest}"]`).waitFor();
      await ws.getByRole('button', { name: 'Back to executions' }).click();
      await runs.getByRole('option', { name: /^run-failed, Failed,/ }).click();
      await ws.locator('[data-execution="run-failed"]').waitFor();
      await ws.getByRole('button', { name: 'Back to executions' }).click();

      await ws.getByRole('button', { name: 'Start execution' }).first().click();
      const dialog = page.getByRole('dialog', { name: 'Start Orders' });
      await dialog.waitFor();
      await dialog.getByLabel('Name').fill('rerun-42');
      const editor = dialog.locator('.cm-content');
      await editor.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('{"orderId": ');
      await dialog.getByText(/^Not valid JSON: /).waitFor();
      assert(await dialog.getByRole('button', { name: 'Start execution' }).isDisabled(), 'no start while the input is not JSON');
      await page.keyboard.type('7}');
      await dialog.getByText(/^Not valid JSON: /).waitFor({ state: 'detached' });
      assert((await dialog.textContent()).includes('Runs for real · profile'), 'the footer warns');
      await page.screenshot({ path: join(tmpdir(), 'calderix-sfn-start.png') });
      await dialog.getByRole('button', { name: 'Start execution' }).click();
      await dialog.waitFor({ state: 'detached' });
      const starts = (await fake.requests()).filter((r) => r.operation === 'StartExecution');
      assertEqual(starts.map((r) => [r.params.name, JSON.parse(r.params.input).orderId]), [['rerun-42', 7]], 'one start with the name and input');
      await ws.getByRole('button', { name: 'Back to executions' }).click();

      await ws.locator('[data-run="run-ok"]').click();
      await ws.getByRole('tab', { name: 'Input & output' }).click();
      await ws.getByRole('region', { name: 'Execution output' }).getByText('"ok"').waitFor();
      await ws.getByRole('button', { name: 'Back to executions' }).click();

      await ws.locator('[data-run="run-failed"]').click();
      // The failed state is selected on first load: its panel sits beside the graph.
      const side = ws.getByRole('complementary', { name: 'Give up' });
      await side.waitFor();
      const graphBox = await ws.locator('.sfn__graph').boundingBox();
      const sideBox = await side.boundingBox();
      assert(sideBox.x >= graphBox.x + graphBox.width - 1 && sideBox.width >= 280, `the state panel is beside the graph: ${JSON.stringify([graphBox, sideBox])}`);
      assert((await ws.getByRole('region', { name: 'Failure' }).textContent()).includes('Failed in Give up'), 'the failure names its state');
      await ws.getByRole('button', { name: /^Charge, Task, Caught/ }).click();
      await ws.getByRole('complementary', { name: 'Charge' }).getByText('Card.Declined → Give up').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-sfn-execution.png') });
      await ws.getByRole('button', { name: 'Back to executions' }).click();

      await ws.getByRole('tab', { name: 'Definition' }).click();
      assert((await ws.getByText(/3 states · click a state for its settings/).count()) === 1, 'the state count');
      await ws.getByRole('group', { name: 'Definition view' }).getByRole('button', { name: 'JSON' }).click();
      await ws.getByText('"StartAt"').first().waitFor();
      await ws.getByRole('tab', { name: 'Details' }).click();
      assert((await ws.locator('.detail-grid').textContent()).includes('ERROR, with execution data'), 'logging in the details');
      assertEqual(errors, [], 'no page errors');
    },
  },
];

fake = await fakeWithProfile('SFN', 'AKIDFAKESFN').catch(() => null);
const ready = fake;
for (const t of tests) t.host = { env: ready ? ready.env : {} };
