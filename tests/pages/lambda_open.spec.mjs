// Opening a Lambda function from elsewhere in the page: a Ctrl-click on a function row opens it in a
// second pane, and a row of the first pane's list then opens its function in the active pane, both
// through the pane's open request. calderix-headless talks to the fake AWS endpoint
// (tests/fakes/aws/services/lambda.mjs).
import { join } from 'node:path';
import { assert, assertEqual, box } from './harness.mjs';
import { openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

const shots = process.env.CALDERIX_SCREENSHOTS;
const fake = await startLogsFake().catch(() => null);

export const tests = [
  {
    name: 'Lambda: a function opened from a row lands in its own pane, and rows then open into the active pane',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1400, height: 820 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      await openAwsWorkspace(page, host, 'lambda', { timers: { logs: { pollMs: 100 } } });
      const panes = page.locator('[data-host="lambda"] .split-host__pane');
      const title = (i) => panes.nth(i).locator('.lambda__header h2');
      const heads = () => page.locator('[data-host="lambda"] .pane-head__text').allTextContents();
      await title(0).getByText('big', { exact: true }).waitFor();
      const row = (name) => panes.nth(0).locator(`[data-function="${name}"]`);

      // Ctrl-click: a second pane opens on that function; the first one keeps its own.
      await row('payments').click({ modifiers: ['Control'] });
      await title(1).getByText('payments', { exact: true }).waitFor();
      assertEqual(await panes.count(), 2, 'two panes');
      assertEqual(await title(0).textContent(), 'big', 'the first pane keeps its function');
      assertEqual(await heads(), ['big', 'payments'], 'each pane head names its function');
      assertEqual(await panes.nth(1).locator('.lambda__summary .metric-strip__value').last().textContent(), 'eu-west-1', 'the opened function shows its region');

      // Side by side, each pane holds its own header; only the first one shows the list.
      const left = await box(panes.nth(0), 'left pane');
      const right = await box(panes.nth(1), 'right pane');
      assert(left.x + left.width <= right.x + 1 && Math.abs(left.y - right.y) < 2, 'the panes sit side by side');
      const header = await box(panes.nth(1).locator('.lambda__header'), 'right header');
      assert(header.x >= right.x && header.x + header.width <= right.x + right.width + 1, 'the opened header lies inside its pane');
      assertEqual(await panes.nth(1).locator('[data-function]').count(), 0, 'the second pane shows no list');
      // The narrower first pane wraps its search form instead of cutting it off.
      const main0 = await box(panes.nth(0).locator('.lambda__main'), 'first middle pane');
      for (const [what, locator, least] of [
        ['pattern', panes.nth(0).getByRole('textbox', { name: 'CloudWatch filter pattern' }), 150],
        ['request id', panes.nth(0).getByRole('textbox', { name: 'Request ID' }), 150],
        ['search button', panes.nth(0).getByRole('button', { name: 'Search', exact: true }), 40],
      ]) {
        const b = await box(locator, what);
        assert(b.x >= main0.x && b.x + b.width <= main0.x + main0.width, `the ${what} lies inside the first pane (${b.x}+${b.width} in ${main0.x}+${main0.width})`);
        assert(b.width >= least, `the ${what} keeps its width (${b.width}px)`);
      }
      if (shots) await page.screenshot({ path: join(shots, 'lambda-open-split.png') });

      // With the second pane active, a row of the list opens its function there, each time asked,
      // also one that was opened before.
      for (const name of ['orders-api', 'image-fn', 'payments']) {
        await row(name).click();
        await title(1).getByText(name, { exact: true }).waitFor();
        assertEqual(await title(0).textContent(), 'big', `the first pane stays on big after opening ${name}`);
        assertEqual(await heads(), ['big', name], `the heads after opening ${name}`);
      }

      // The first pane took big on its own when its list arrived: a row of big, clicked with the
      // second pane active, brings the first pane forward instead of showing big twice.
      await row('big').click();
      await page.locator('[data-host="lambda"] .pane-head--active').getByText('big', { exact: true }).waitFor({ timeout: 5_000 });
      assertEqual(await heads(), ['big', 'payments'], 'big is shown once, in the first pane');
      assertEqual(await title(1).textContent(), 'payments', 'the second pane keeps its function');

      assertEqual(errors, [], 'no page errors');
    },
  },
];
