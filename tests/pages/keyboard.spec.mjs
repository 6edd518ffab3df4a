// Work done by keyboard alone: a code editor lets Tab move on until the user types in it, and
// Escape hands Tab back without closing the dialog around it; dialogs are finished with Enter on
// their primary action; a read-only code view is a Tab stop; a busy Refresh keeps the focus; the
// ECS task table, one Tab stop on its row, scrolls sideways by keyboard.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1).
import { join } from 'node:path';
import { assert, assertEqual, until } from './harness.mjs';
import { openAwsWorkspace, startLogsFake } from './logs_steps.mjs';

const fake = await startLogsFake().catch(() => null);
const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';

/** What has the focus: its tag, role, accessible name and whether it is inside a code editor. */
const focused = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    return {
      tag: e?.tagName.toLowerCase() ?? null,
      name: e?.getAttribute('aria-label') || e?.textContent?.trim() || '',
      editor: !!e?.closest('.cm-editor'),
      busy: e?.getAttribute('aria-busy') ?? null,
    };
  });

/** Presses Tab until the focus is on the button named `name` (at most `limit` presses); fails otherwise. */
async function tabTo(page, name, limit = 12) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const now = await focused(page);
    assert(!now.editor, `Tab ${i + 1} went back into a code editor on its way to ${name}`);
    if (now.tag === 'button' && now.name === name) return;
  }
  throw new Error(`${name} is not reached within ${limit} presses of Tab`);
}

/** The editor's Tab hint as it is shown, or null when none is shown. */
const hint = (scope) => scope.locator('.code-editor__hint:not([hidden])').textContent({ timeout: 2_000 }).catch(() => null);

/** The focus ring drawn over the focused editor's edge: its style and colour, and the accent's. */
const ring = (scope) =>
  scope.locator('.code-editor .cm-editor.cm-focused').evaluate((e) => {
    const r = getComputedStyle(e, '::after');
    const probe = document.createElement('span');
    probe.style.color = 'var(--border-selected)';
    e.closest('.code-editor').append(probe);
    const accent = getComputedStyle(probe).color;
    probe.remove();
    return `${r.borderTopStyle} ${r.borderTopColor === accent ? 'accent' : r.borderTopColor} ${r.zIndex}`;
  });

/** Fills the focused editor: everything selected and replaced by `text`, as typed. */
async function typeInEditor(page, text) {
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

export const tests = [
  {
    name: 'Keyboard: Lambda › Invoke is filled, left by Escape and Tab, and sent with Enter',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      await fake.server.reset();
      const ws = await openAwsWorkspace(page, host, 'lambda');
      await ws.locator('[data-function="orders-api"]').click();
      const invoke = ws.getByRole('button', { name: 'Invoke', exact: true });
      await invoke.focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: 'Invoke orders-api' });
      await dialog.locator('.cm-editor.cm-focused').waitFor();
      assertEqual(await ring(dialog), 'solid accent 4', 'the focused payload shows its ring above the editor');
      // Nothing typed yet: Tab passes through the editor, both ways.
      await page.keyboard.press('Tab');
      assert(!(await focused(page)).editor, 'Tab before typing moves on');
      await page.keyboard.press('Shift+Tab');
      assert((await focused(page)).editor, 'Shift+Tab comes back into the editor');
      assertEqual(await dialog.locator('.cm-content').textContent(), '{}', 'and nothing was indented');
      assertEqual(await hint(dialog), 'Tab moves focus · Ctrl+M: Tab indents', 'the hint before typing');

      await typeInEditor(page, '{"id": 1}');
      assertEqual(await hint(dialog), 'Tab indents · Esc, then Tab: move on', 'the hint once typed in');
      if (SHOTS) await page.screenshot({ path: join(SHOTS, 'lambda-invoke-keyboard.png') });
      // Tab now indents: the editor keeps the focus and the line moves in.
      await page.keyboard.press('Tab');
      assert((await focused(page)).editor, 'Tab indents once the user has typed');
      assertEqual(await dialog.locator('.cm-content').textContent(), '  {"id": 1}', 'the line is indented');

      // The first Escape belongs to the editor: the dialog and the text stay.
      await page.keyboard.press('Escape');
      assert(await dialog.isVisible(), 'Escape in the editor leaves the dialog open');
      assertEqual(await dialog.locator('.cm-content').textContent(), '  {"id": 1}', 'and the text as typed');
      assertEqual(await hint(dialog), 'Tab moves focus · Ctrl+M: Tab indents', 'Tab moves on after Escape');
      await tabTo(page, 'Start tail & invoke');
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached' });
      // The dialog closes as the tail starts; the invocation follows it to the endpoint.
      const invocations = async () => (await fake.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/invocations'));
      await until(async () => (await invocations()).length > 0, 'the invocation reaches the endpoint');
      assertEqual((await invocations()).map((r) => JSON.parse(r.body)), [{ id: 1 }], 'the payload as typed is invoked once');
    },
  },
  {
    name: 'Keyboard: Step Functions › Start opens on its name, takes its input and starts with Enter',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      await fake.server.reset();
      const ws = await openAwsWorkspace(page, host, 'sfn');
      await ws.locator('[data-machine="Orders"]').click();
      const start = ws.getByRole('button', { name: 'Start execution' }).first();
      await start.focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: 'Start Orders' });
      await dialog.waitFor();
      assertEqual(await page.evaluate(() => document.activeElement?.closest('label')?.textContent?.startsWith('Name')), true, 'the dialog opens on its first field');
      await page.keyboard.type('by-keyboard');
      // Tab into the input editor; Ctrl+M, the editor's own toggle, makes Tab indent and back.
      await page.keyboard.press('Tab');
      assert((await focused(page)).editor, 'Tab reaches the input editor');
      await page.keyboard.press('Control+M');
      await page.keyboard.press('Tab');
      assert((await focused(page)).editor, 'after Ctrl+M, Tab indents');
      assertEqual(await hint(dialog), 'Tab indents · Esc, then Tab: move on', 'Ctrl+M makes Tab indent');
      await page.keyboard.press('Control+M');
      assertEqual(await hint(dialog), 'Tab moves focus · Ctrl+M: Tab indents', 'and again moves on');
      await typeInEditor(page, '{"orderId": 7}');
      await page.keyboard.press('Escape');
      assert(await dialog.isVisible(), 'Escape in the editor keeps the dialog');
      await tabTo(page, 'Start execution');
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached' });
      const starts = (await fake.requests()).filter((r) => r.operation === 'StartExecution');
      assertEqual(starts.map((r) => [r.params.name, JSON.parse(r.params.input)]), [['by-keyboard', { orderId: 7 }]], 'one start with the name and input typed');

      // A read-only JSON view is a Tab stop of its own, so its text can be reached and scrolled.
      await ws.getByRole('button', { name: 'Back to executions' }).click();
      await ws.locator('[data-run="run-ok"]').click();
      await ws.getByRole('tab', { name: 'Input & output' }).click();
      const output = ws.getByRole('region', { name: 'Execution output' });
      await output.getByText('"ok"').waitFor();
      await output.getByRole('textbox').focus();
      assertEqual(await page.evaluate(() => [document.activeElement?.classList.contains('cm-content'), document.activeElement?.getAttribute('aria-readonly'), document.activeElement?.tabIndex]), [true, 'true', 0], 'the output view takes the focus, in the tab order');
    },
  },
  {
    name: 'Keyboard: Enter on a Refresh keeps the focus on it while busy and after (ECS clusters, DynamoDB tables)',
    host: { env: fake ? fake.env : {} },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      for (const [id, operation, button] of [
        ['ecs', 'ListClusters', (ws) => ws.getByRole('button', { name: 'Refresh clusters' })],
        ['dynamodb', 'ListTables', (ws) => ws.getByRole('button', { name: 'Refresh tables' })],
      ]) {
        await fake.server.reset();
        const ws = id === 'ecs' ? await openAwsWorkspace(page, host, id) : page.locator(`[data-workspace="${id}"]`);
        if (id !== 'ecs') await page.locator(`.rail [data-service="${id}"]`).click();
        const refresh = button(ws);
        await page.waitForFunction((w) => !document.querySelector(`[data-workspace="${w}"] [aria-busy="true"]`), id);
        // The answer comes late, so the busy state can be seen.
        await fake.control('POST', '/faults', { kind: 'slow', operation, delayMs: 400, count: 1 });
        await refresh.focus();
        await page.keyboard.press('Enter');
        await page.waitForFunction((w) => document.activeElement?.getAttribute('aria-busy') === 'true' && !!document.activeElement.closest(`[data-workspace="${w}"]`), id, { timeout: 5_000 });
        await page.waitForFunction(() => !document.activeElement?.hasAttribute('aria-busy'), null, { timeout: 5_000 });
        const after = await focused(page);
        assert(after.tag === 'button' && /Refresh/.test(after.name), `${id}: the focus stays on Refresh after the reload (${JSON.stringify(after)})`);
        const calls = (await fake.requests()).filter((r) => r.operation === operation).length;
        assert(calls >= 1, `${id}: the refresh asked again (${calls})`);
      }
    },
  },
  {
    name: 'Keyboard: the ECS stopped-task table at 1024x640 is a Tab stop and scrolls sideways by keys',
    host: { env: fake ? { ...fake.env, CALDERIX_TEST_PAGE_ZOOM: '1' } : {} },
    browser: { viewport: { width: 1024, height: 640 } },
    async run({ page, host }) {
      await fake.server.reset();
      const ws = await openAwsWorkspace(page, host, 'ecs');
      await ws.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      const main = ws.locator('.ecs__main');
      await main.getByRole('tab', { name: /^Tasks/ }).click();
      await main.getByRole('combobox', { name: 'Task status' }).click();
      await page.getByRole('option', { name: 'Stopped' }).click();
      const box = main.getByRole('region', { name: 'Tasks' });
      await box.locator('.ecs__task-row').first().waitFor();
      const wide = await box.evaluate((e) => e.scrollWidth > e.clientWidth + 8);
      assert(wide, 'the stopped tasks are wider than their box at this size (the case this flow is about)');

      await main.getByRole('button', { name: 'Refresh tasks' }).focus();
      await page.keyboard.press('Tab');
      const landed = await box.evaluate((e) => {
        const at = document.activeElement;
        return { row: !!at && e.contains(at) && at.matches('tr.ecs__task-row'), ring: at ? getComputedStyle(at).outlineStyle : null };
      });
      assertEqual(landed, { row: true, ring: 'solid' }, 'the next Tab stop is the first task row of the table box, with a focus ring');
      // The browser scrolls a focused box by its arrow keys (smoothly: the flow waits for the end).
      const settledLeft = () =>
        box.evaluate((e) => new Promise((resolve) => {
          let last = -1;
          const look = () => (e.scrollLeft === last ? resolve(last) : ((last = e.scrollLeft), setTimeout(look, 50)));
          setTimeout(look, 50);
        }));
      for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');
      const moved = await settledLeft();
      assert(moved > 0, `ArrowRight scrolls the table sideways (${moved})`);
      for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowLeft');
      assert((await settledLeft()) < moved, 'ArrowLeft scrolls it back');
    },
  },
];
