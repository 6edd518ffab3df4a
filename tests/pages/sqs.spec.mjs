// The SQS workspace against calderix-headless, whose SQS client talks to the fake AWS
// endpoint's SQS worlds (tests/fakes/aws/services/sqs.mjs) through AWS_ENDPOINT_URL_SQS.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fakeWithProfile, openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, assertNear, box, contrast, pageZoom } from './harness.mjs';

let fake = null;

export const tests = [
  {
    name: 'SQS: depths and a DLQ chip in the list, a peek only after the confirmation',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'sqs');
      const rows = ws.locator('[data-queue]');
      await rows.first().waitFor();
      assertEqual((await rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-queue')))).slice(0, 3), ['Beta', 'alpha', 'alpha-1'], 'sorted by bytes');
      await ws.getByLabel('12 messages available').waitFor();
      for (const badge of [ws.getByLabel('12 messages available'), ws.locator('[data-queue="orders-dlq"] .sqs__count')]) {
        const ratio = await contrast(badge);
        assert(ratio >= 4.5, `the depth badge is readable (contrast ${ratio.toFixed(2)})`);
      }
      assert(await ws.locator('[data-queue="orders-dlq"]').getByText('DLQ', { exact: true }).isVisible(), 'a DLQ chip');
      assert(await ws.locator('[data-queue="jobs.fifo"]').getByText('FIFO', { exact: true }).isVisible(), 'a FIFO chip');
      await page.screenshot({ path: join(tmpdir(), 'calderix-sqs-list.png') });

      await ws.locator('[data-queue="orders"]').click();
      await ws.getByText('Ready for consumers').waitFor();
      assertEqual(await ws.locator('.sqs__strip dd[title="arn:aws:sqs:eu-west-1:123456789012:orders-dlq"]').textContent(), 'orders-dlq', 'the dead-letter target by name');
      await ws.getByRole('button', { name: 'Peek messages' }).click();
      const strip = ws.getByRole('alertdialog', { name: 'Confirm receive' });
      await strip.waitFor();
      assert((await strip.textContent()).includes('SQS has no read-only peek. Peeking receives up to 10 messages'), 'the peek warning');
      const receives = async () => (await fake.requests()).filter((r) => r.operation === 'ReceiveMessage');
      assertEqual((await receives()).length, 0, 'nothing received before the confirmation');
      await strip.getByRole('button', { name: 'Peek messages' }).click();
      await ws.locator('[data-message]').first().waitFor();
      assertEqual(await ws.locator('[data-message]').count(), 2, 'two messages fetched');
      const sent = await receives();
      assertEqual(sent.map((r) => [r.params.VisibilityTimeout, r.params.WaitTimeSeconds, r.params.MaxNumberOfMessages]), [[0, 0, 10]], 'one peek with no visibility and no wait');
      await ws.getByText('Receive effects acknowledged for this queue').waitFor();
      const details = ws.getByRole('complementary', { name: 'Message' });
      await details.getByText('Receive #1').waitFor();
      const d = await box(details, 'message details');
      assertNear(d.width / (await pageZoom(page)), 440, 'the details pane is 440 pixels wide');
      assertNear(d.x + d.width, 1400, 'the details pane reaches the right edge');
      await details.getByRole('tab', { name: 'Attributes (3)' }).click();
      await details.getByText('Payload · Binary').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-sqs-peek.png') });

      // Max out of bounds stops both; a wait of 21 stops only Receive.
      await ws.getByLabel('Max').fill('11');
      assert(await ws.getByRole('button', { name: 'Peek messages' }).isDisabled(), 'Max 11 disables the peek');
      await ws.getByLabel('Max').fill('10');
      await ws.getByLabel('Wait').fill('21');
      assert(await ws.getByRole('button', { name: 'Receive', exact: true }).isDisabled(), 'Wait 21 disables Receive');
      assert(!(await ws.getByRole('button', { name: 'Peek messages' }).isDisabled()), 'but not the peek');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'SQS: at 1113x680 with a message open the side pane gives way before the queue view is squeezed',
    browser: { viewport: { width: 1113, height: 680 } },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'sqs');
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      await ws.locator('[data-queue="orders"]').click();
      await ws.getByText('Ready for consumers').waitFor();
      await ws.getByRole('button', { name: 'Peek messages' }).click();
      await ws.getByRole('alertdialog', { name: 'Confirm receive' }).getByRole('button', { name: 'Peek messages' }).click();
      await ws.locator('[data-message]').first().waitFor();
      await ws.getByRole('complementary', { name: 'Message' }).getByText('Receive #1').waitFor();
      if (process.env.CALDERIX_SCREENSHOTS) await page.screenshot({ path: join(process.env.CALDERIX_SCREENSHOTS, 'sqs-1113x680-message.png') });
      const zoom = await pageZoom(page);
      const view = await box(ws.locator('.sqs__main'), 'the queue view');
      assert(view.width / zoom >= 480, `the queue view keeps at least 480 px (${Math.round(view.width / zoom)})`);
      // Nothing in the queue view's bars is cut at its right edge.
      for (const name of ['Clear', 'Search fetched messages']) {
        const control = ws.locator('.sqs__main').getByRole(name === 'Clear' ? 'button' : 'searchbox', { name }).first();
        const b = await box(control, name);
        assert(b.x + b.width <= view.x + view.width + 1, `${name} ends inside the queue view (${b.x + b.width} > ${view.x + view.width})`);
      }
    },
  },
  {
    name: 'SQS at 1024x640 with a message open: the Show details button has a strip of its own and covers nothing of the queue view',
    browser: { viewport: { width: 1024, height: 640 } },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 'sqs');
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      await ws.locator('[data-queue="orders"]').click();
      await ws.getByText(/^Updated /).waitFor();
      await ws.getByRole('button', { name: 'Peek messages' }).click();
      await ws.getByRole('alertdialog', { name: 'Confirm receive' }).getByRole('button', { name: 'Peek messages' }).click();
      await ws.locator('[data-message]').first().waitFor();
      const button = await box(ws.getByRole('button', { name: 'Show details' }), 'Show details');
      const covered = [];
      for (const [what, locator] of [['updated', ws.getByText(/^Updated /)], ['title', ws.locator('.sqs__head').first()], ['refresh', ws.getByRole('button', { name: 'Refresh queue depth' }).first()]]) {
        const b = await box(locator, what);
        const apart = button.x >= b.x + b.width || b.x >= button.x + button.width || button.y >= b.y + b.height || b.y >= button.y + button.height;
        if (!apart) covered.push(`${what} ${JSON.stringify(b)}`);
      }
      assertEqual(covered, [], `the button at ${JSON.stringify(button)} covers nothing`);
    },
  },
];

fake = await fakeWithProfile('SQS', 'AKIDFAKESQS').catch(() => null);
const ready = fake;
for (const t of tests) t.host = { env: ready ? ready.env : {} };
// The laptop-size flow lays out at the window's default zoom of 1.15, which the page applies.
tests[1].host.env = { ...tests[1].host.env, CALDERIX_TEST_PAGE_ZOOM: '1' };
tests[2].host.env = { ...tests[2].host.env, CALDERIX_TEST_PAGE_ZOOM: '1' };
