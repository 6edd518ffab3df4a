// Answers nested 20,000 levels deep (an SQS body, a log line, a Lambda answer) against
// calderix-headless and the fake AWS endpoint (AWS_ENDPOINT_URL): each view shows the raw text
// with the depth note, and the rest of the window goes on working.
import { createHash } from 'node:crypto';
import { assert, assertEqual } from './harness.mjs';
import { openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

const DEPTH = 20_000;
const deep = (inner) => '['.repeat(DEPTH) + inner + ']'.repeat(DEPTH);
const NOTE = 'Nested deeper than 128 levels, so it is shown as raw text.';

let fake = null;
process.on('exit', () => fake?.stop());

/** No application error anywhere, and the sidebar still switches workspaces. */
async function windowWorks(page, errors, to) {
  assertEqual(await page.locator('.app-error, [data-workspace-error]').count(), 0, 'no error screen');
  await page.locator(`nav[aria-label="Services"] [data-service="${to}"]`).click();
  await page.locator(`[data-host="${to}"]:not([hidden]) [data-workspace="${to}"]`).waitFor();
  assertEqual(errors, [], 'no page errors');
}

export const tests = [
  {
    name: 'Deep data: an SQS body, a log line and a Lambda answer 20,000 levels deep show raw, the window works',
    browser: { viewport: { width: 1574, height: 885 } },
    async run({ page, host }) {
      if (!fake) throw startFailure;
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const body = deep('"sqs"');
      await fake.control('POST', '/fixture', {
        service: 'sqs',
        operation: 'ReceiveMessage',
        fixture: { response: { Messages: [{ MessageId: 'deep-1', ReceiptHandle: 'rh-deep', MD5OfBody: createHash('md5').update(body).digest('hex'), Body: body, Attributes: { ApproximateReceiveCount: '1' } }] } },
      });
      await fake.control('POST', '/fixture', {
        service: 'logs',
        operation: 'FilterLogEvents',
        fixture: { response: { events: [{ eventId: 'e-deep', logStreamName: 'deep', timestamp: Date.now() - 60_000, ingestionTime: Date.now() - 59_000, message: deep('"log"') }] } },
      });
      await fake.control('POST', '/fixture', { service: 'lambda', route: { method: 'POST', path: '/functions/.*/invocations', headers: { 'content-type': 'application/json', 'x-amz-executed-version': '$LATEST' }, body: deep('"lambda"') } });

      // SQS: the peeked body.
      const sqs = await openAwsWorkspace(page, host, 'sqs');
      await sqs.locator('[data-queue="orders"]').click();
      await sqs.getByRole('button', { name: 'Peek messages' }).click();
      await sqs.getByRole('alertdialog', { name: 'Confirm receive' }).getByRole('button', { name: 'Peek messages' }).click();
      await sqs.locator('[data-message]').first().click();
      const details = sqs.getByRole('complementary', { name: 'Message' });
      await details.getByText(NOTE).waitFor();
      await details.locator('.cm-content').getByText(/^\[\[\[\[/).first().waitFor();
      await windowWorks(page, errors, 'logs');

      // Logs: a searched line, opened as JSON.
      const logs = page.locator('[data-workspace="logs"]');
      await logs.locator('[data-group]').first().click();
      const line = logs.locator('.log-line').first();
      await line.waitFor();
      await line.getByRole('button', { name: 'JSON' }).click();
      await line.getByText(NOTE).waitFor();
      assert((await line.getByLabel('Log event as JSON').textContent()).startsWith('[[[['), 'the line as it came');
      await windowWorks(page, errors, 'lambda');

      // Lambda: the invoke answer.
      await fake.control('POST', '/logs/livetail', { tickMs: 200, tickLines: false });
      const lambda = page.locator('[data-workspace="lambda"]');
      await lambda.locator('[data-function="orders-api"]').click();
      await lambda.getByRole('button', { name: 'Invoke', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Invoke orders-api' });
      await dialog.getByRole('button', { name: 'Start tail & invoke' }).click();
      await dialog.waitFor({ state: 'detached' });
      const response = lambda.getByRole('group', { name: 'Invocation response' }).or(lambda.locator('.lambda__response'));
      await response.getByText(NOTE).waitFor();
      assert((await response.locator('.lambda__payload-out').textContent()).startsWith('[[[['), 'the answer as it came');
      await windowWorks(page, errors, 'sqs');
    },
  },
];

let startFailure = null;
const ready = await startLogsFake().catch((e) => {
  startFailure = e;
  return null;
});
fake = ready;
for (const t of tests) t.host = { env: { ...(ready ? ready.env : {}), CALDERIX_TEST_PAGE_ZOOM: '1' } };
