// The PostgreSQL console on a scripted back end (web/src/workspaces/rds/console/fixture): its
// layout (toolbar, editor, results, side pane and rail side by side), running at the cursor after
// a non-BMP character, two result sets, the transaction badge, a 201-row table browse, the object
// tree and a definition, and the history. A screenshot is left in the temporary folder to look at.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveFolder } from './fixture.mjs';
import { assert, assertEqual, box, clippedTexts, until } from './harness.mjs';

const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
let served = null;

async function consolePage() {
  if (served) return served;
  const { build } = await import('vite');
  const react = (await import('@vitejs/plugin-react')).default;
  const outDir = mkdtempSync(join(tmpdir(), 'calderix-pg-console-'));
  await build({
    configFile: false,
    root: join(repo, 'web'),
    base: './',
    logLevel: 'error',
    cacheDir: join(repo, 'node_modules/.vite/calderix-pg-console'),
    plugins: [react()],
    build: { outDir, emptyOutDir: true, rollupOptions: { input: { console: join(repo, 'web/src/workspaces/rds/console/fixture/console.html') } } },
  });
  const server = await serveFolder(outDir);
  served = { ...server, dir: outDir, url: `${server.origin}/src/workspaces/rds/console/fixture/console.html` };
  process.once('exit', () => rmSync(outDir, { recursive: true, force: true }));
  return served;
}

/** The console page, open with its objects introspected; its editor. */
async function openConsole(page) {
  await page.goto((await consolePage()).url);
  const editor = page.locator('.cm-content');
  await editor.waitFor();
  await page.getByText('12 objects · introspected', { exact: false }).waitFor();
  return editor;
}

/** Drags the element's centre by (dx, dy) with the mouse, in steps. */
async function drag(page, locator, dx, dy) {
  const b = await box(locator, 'drag handle');
  const x = b.x + b.width / 2;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
}

/** Tree names that do not end inside their row's label (the label cuts them with an ellipsis). */
const cutNames = (page) =>
  page.locator('.pg-tree__name').evaluateAll((els) =>
    els
      .filter((e) => e.getBoundingClientRect().right > e.parentElement.getBoundingClientRect().right + 0.5)
      .map((e) => ({ text: e.textContent, title: e.title, overflow: getComputedStyle(e.parentElement).textOverflow })),
  );

const calls = (page, cmd) => page.evaluate((c) => window.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

export const tests = [
  {
    name: 'PostgreSQL console: run at the cursor, results, transactions, browse, tree, source and history',
    fixture: true,
    browser: { viewport: { width: 1280, height: 820 } },
    async run({ page }) {
      const editor = await openConsole(page);

      // Layout: the main column and the side pane stand side by side, the editor above the results.
      const main = await box(page.locator('.pg-console__main'));
      const side = await box(page.locator('.pg-console__side-panel'));
      const edit = await box(page.locator('.pg-console__editor'));
      const results = await box(page.locator('.pg-console__results-frame'));
      assertEqual(Math.round(side.width), 360, 'side pane width');
      assert(side.x >= main.x + main.width - 1, 'side pane right of the main column');
      assertEqual(Math.round(results.height), 280, 'results height');
      assert(edit.height > 200, 'the editor takes the rest');
      assert(results.y >= edit.y + edit.height, 'results below the editor');

      // The handle: arrow keys move it by 24 pixels; a double click goes back to 280.
      await page.getByRole('separator', { name: 'Resize results' }).focus();
      await page.keyboard.press('ArrowUp');
      assertEqual(Math.round((await box(page.locator('.pg-console__results-frame'))).height), 304, 'one step up');
      await page.getByRole('separator', { name: 'Resize results' }).dblclick();
      assertEqual(Math.round((await box(page.locator('.pg-console__results-frame'))).height), 280, 'reset');
      // Dragging: the results handle up by 60, the tool window's edge left by 80.
      await drag(page, page.getByRole('separator', { name: 'Resize results' }), 0, -60);
      assertEqual(Math.round((await box(page.locator('.pg-console__results-frame'))).height), 340, 'results dragged taller');
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix_rds_results_height')), '340', 'the height is kept');
      const editorAfter = await box(page.locator('.pg-console__editor'));
      assertEqual(Math.round(editorAfter.height), Math.round(edit.height) - 60, 'the editor gives up what the results take');
      await drag(page, page.getByRole('separator', { name: 'Resize tool window' }), -80, 0);
      assertEqual(Math.round((await box(page.locator('.pg-console__side-panel'))).width), 440, 'tool window dragged wider');
      assertEqual(Math.round((await box(page.locator('.pg-console__main'))).width), Math.round(main.width) - 80, 'the main column gives way');
      await page.getByRole('separator', { name: 'Resize results' }).dblclick();
      // Ctrl+J hides the results; with Shift it maximizes them over the editor.
      await editor.click();
      await page.keyboard.press('Control+j');
      assertEqual(await page.locator('.pg-console__results-frame').count(), 0, 'hidden');
      await page.keyboard.press('Control+Shift+J');
      assertEqual(await page.locator('.pg-console__editor').isVisible(), false, 'maximized over the editor');
      await page.getByRole('button', { name: 'Restore results' }).click();

      // Run with the cursor at the start of the second statement: the emoji before it counts two units.
      await editor.click();
      await page.keyboard.press('Control+Home');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Control+Enter');
      await page.getByTestId('elapsed').waitFor();
      const sent = (await calls(page, 'postgres_query')).at(-1);
      assertEqual(sent.cursorOffset, '-- 🐘 orders\n'.length, 'cursor offset in UTF-16 units');
      assertEqual('-- 🐘 orders\n'.length, 13, 'the elephant is two units');

      await page.getByRole('button', { name: 'Run all' }).click();
      await page.getByRole('heading', { name: 'Result 2' }).waitFor();
      assertEqual((await calls(page, 'postgres_query')).at(-1).cursorOffset, null, 'run all sends no cursor');

      // A plan: the summary, the diagram with its heaviest node in danger colour, the detail pane.
      // Explain is a menu of the two kinds.
      await page.getByRole('button', { name: 'Explain', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Explain plan (estimates, does not run)' }).waitFor();
      await page.getByRole('menuitem', { name: 'Explain analyze (runs the SELECT)' }).click();
      await page.getByTestId('plan-summary').waitFor();
      assertEqual((await calls(page, 'postgres_query')).at(-1).explain, 'analyze', 'explain mode');
      assert((await page.getByTestId('plan-summary').textContent()).includes('Most timeSeq Scan · 69%'), 'heaviest node');
      assertEqual(await page.locator('.pg-plan__node').count(), 4, 'plan nodes');
      assertEqual(await page.locator('.pg-plan__node--danger').count(), 1, 'one node over half the time');
      const detail = await box(page.locator('.pg-plan__detail-panel'));
      assertEqual(Math.round(detail.width), 340, 'detail pane width');
      await drag(page, page.getByRole('separator', { name: 'Resize plan node detail' }), -40, 0);
      assertEqual(Math.round((await box(page.locator('.pg-plan__detail-panel'))).width), 380, 'detail pane dragged wider');
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.rds.planDetailWidth')), '380', 'the width is kept');
      await page.locator('.pg-plan__node', { hasText: 'Seq Scan' }).click();
      await page.getByRole('complementary', { name: 'Plan node' }).getByText('Removed by filter', { exact: true }).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-plan.png') });
      // Every pair of the summary stays whole and inside it: a label never parts from its value.
      const summaryBox = await box(page.getByTestId('plan-summary'), 'plan summary');
      const pairs = await page.locator('.pg-plan__pair').evaluateAll((els) =>
        els.map((e) => {
          const [dt, dd] = [e.querySelector('dt').getBoundingClientRect(), e.querySelector('dd').getBoundingClientRect()];
          return { text: e.textContent, left: dt.left, right: dd.right, sameLine: Math.abs(dt.top - dd.top) < 2 };
        }),
      );
      assertEqual(pairs.map((p) => p.text), ['ModeEXPLAIN ANALYZE', 'Execution44 ms', 'Planning0.31 ms', 'Total cost310.2', 'Rows2.4K', 'Nodes4', 'Most timeSeq Scan · 69%'], 'summary pairs');
      for (const p of pairs) {
        assert(p.sameLine && p.left >= summaryBox.x - 0.5 && p.right <= summaryBox.x + summaryBox.width + 0.5, `summary pair inside the summary: ${JSON.stringify(p)}`);
      }
      assertEqual(await clippedTexts(page.locator('.pg-plan__pair')), [], 'no summary pair clipped');

      await page.getByRole('button', { name: 'Begin' }).click();
      await page.getByText('Transaction started.').waitFor();
      assertEqual(await page.getByTestId('transaction-badge').textContent(), 'Transaction open', 'badge');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-console.png') });
      await page.getByRole('button', { name: 'Roll back' }).click();
      await page.getByText('Rollback completed.').waitFor();

      // Browse: 201 rows come back, 200 show, the next page is offered.
      await page.locator('.pg-tree__group', { hasText: 'tables' }).click();
      await page.locator('.pg-tree__name', { hasText: /^orders$/ }).click();
      await page.getByTestId('rows-range').waitFor();
      assertEqual(await page.getByTestId('rows-range').textContent(), 'Rows 1–200', 'range');
      assert(await page.getByRole('button', { name: 'Next page' }).isEnabled(), 'next page enabled');
      assertEqual((await calls(page, 'postgres_query')).at(-1).sql, 'SELECT * FROM "public"."orders" LIMIT 201 OFFSET 0', 'browse sql');
      await page.mouse.move(600, 5);
      assertEqual(await cutNames(page), [], 'tree names shown whole');
      const table = await box(page.locator('.pg-console__table--fill'));
      assert(table.y + table.height >= 800, 'the browsed rows fill the results area');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-browse.png') });

      // The definition of the table from its row's menu, opened with a right click.
      const row = page.locator('.pg-tree__row', { has: page.locator('.pg-tree__name', { hasText: /^orders$/ }) });
      await row.click({ button: 'right' });
      const menu = page.getByRole('menu');
      assertEqual(await menu.getByRole('menuitem').allTextContents(), ['View source', 'View rows', 'Copy name'], 'the menu of a table');
      await menu.getByRole('menuitem', { name: 'View source' }).click();
      await page.getByTestId('definition').waitFor();
      assert((await page.getByTestId('definition').textContent()).startsWith('CREATE TABLE public.orders ('), 'definition');

      await page.getByRole('button', { name: 'Query history' }).click();
      await page.getByRole('list', { name: 'Query history' }).waitFor();
      assert((await page.getByRole('list', { name: 'Query history' }).textContent()).includes('orders · 12 ms · 3 rows'), 'history line');
      // The statement shows without the blank lines it was recorded with.
      assertEqual(await page.locator('.pg-history code').first().textContent(), "SELECT id, status FROM orders WHERE status = 'open' LIMIT 500", 'history statement trimmed');
      const entry = await box(page.locator('.pg-history code').first(), 'history statement');
      assert(entry.height < 40, `two lines at most: ${entry.height}`);

      // Long object names at the tool window's default width: whole, and not moved by the row's actions.
      await page.getByRole('button', { name: 'Database objects' }).click();
      await drag(page, page.getByRole('separator', { name: 'Resize tool window' }), 80, 0);
      assertEqual(Math.round((await box(page.locator('.pg-console__side-panel'))).width), 360, 'tool window back at its default');
      await page.locator('.pg-tree__group', { hasText: 'tables' }).click();
      const long = page.locator('.pg-tree__name', { hasText: 'customer_order_line_items_archive' });
      await page.locator('.pg-tree__row', { has: long }).locator('.pg-tree__twisty').click();
      const column = page.locator('.pg-tree__name', { hasText: 'fulfilment_centre_reference' });
      await page.locator('.pg-tree__group', { hasText: 'columns' }).last().click();
      await column.waitFor();
      await page.mouse.move(600, 5);
      assertEqual(await cutNames(page), [], 'names shown whole at the default width');
      const before = await box(long, 'long name');
      await long.hover({ position: { x: 4, y: 4 } });
      assertEqual(await box(long, 'long name while hovered'), before, 'hovering does not squeeze the name');
      // The tree is one Tab stop: a row holds no buttons, its twisty shows it open.
      assertEqual([await page.locator('.pg-tree__row', { has: long }).getByRole('button').count(), await page.locator('.pg-tree__row', { has: long }).locator('.pg-tree__twisty').textContent()], [0, '▾'], 'no buttons over the name');
      // From the keyboard: the focused row's menu opens with the menu key, beside the row, over nothing of the name.
      const longRow = page.locator('.pg-tree__row', { has: long });
      await longRow.focus();
      await page.keyboard.press('Shift+F10');
      const menu2 = page.getByRole('menu');
      await menu2.waitFor();
      assertEqual(await menu2.getByRole('menuitem').allTextContents(), ['View source', 'View rows', 'Copy name'], 'the menu from the keyboard');
      assertEqual(await box(long, 'long name with the menu open'), before, 'the open menu does not move the name');
      const rowBox = await box(longRow, 'long row');
      const menuBox = await box(menu2, 'menu');
      assert(menuBox.y >= rowBox.y + rowBox.height - 1, `the menu opens below the row: ${JSON.stringify([menuBox, rowBox])}`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-tree.png') });
      // The menu moves its focus in a task after the key, not while handling it (Radix's roving
      // focus): each press waits for the focus to move on before the next, or on a busy machine
      // the presses are all read against the first item.
      const focused = () =>
        page.evaluate(() => {
          const el = document.activeElement;
          const role = el?.getAttribute('role');
          return role === 'menuitem' ? el.textContent : role === 'menu' ? '(the menu)' : null;
        });
      await until(async () => (await focused()) !== null, 'the menu opened from the keyboard takes the focus');
      for (let i = 0; i < 3 && (await focused()) !== 'View rows'; i++) {
        const from = await focused();
        await page.keyboard.press('ArrowDown');
        await until(async () => (await focused()) !== from, `ArrowDown moves the focus on from ${from}`);
      }
      assertEqual(await focused(), 'View rows', 'the arrow keys move through the menu');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.calls.filter((x) => x.cmd === 'postgres_query').at(-1)?.args.sql === 'SELECT * FROM "public"."customer_order_line_items_archive" LIMIT 201 OFFSET 0');
      assertEqual(await page.getByRole('menu').count(), 0, 'the menu closes on its choice');
      // Narrowed to its least, a name that no longer fits ends in an ellipsis and names itself in full on hover.
      await drag(page, page.getByRole('separator', { name: 'Resize tool window' }), 200, 0);
      await page.mouse.move(600, 5);
      const cut = await cutNames(page);
      assert(cut.length > 0, 'a long name is cut in the narrowest pane');
      for (const c of cut) assertEqual([c.title, c.overflow], [c.text, 'ellipsis'], `cut name ${c.text}`);
    },
  },
  {
    name: 'PostgreSQL console: the editor completes the database names as one types, and Escape closes the list first',
    fixture: true,
    browser: { viewport: { width: 1280, height: 820 } },
    async run({ page }) {
      const editor = await openConsole(page);
      const list = page.locator('.cm-tooltip-autocomplete');
      const hint = page.locator('.code-editor__hint');

      await editor.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.press('Enter');
      await page.keyboard.type('SELECT * FROM ord');
      await list.waitFor();
      const options = await list.getByRole('option').allTextContents();
      assert(options.some((o) => o.startsWith('orders')), `the list offers orders (${JSON.stringify(options)})`);
      // The list sits under the line typed, inside the window, and reads in the theme's colours.
      const at = await box(list, 'completion list');
      assert(at.width > 60 && at.height > 10, `the list has room (${JSON.stringify(at)})`);
      assert(at.x + at.width <= 1280 && at.y + at.height <= 820, 'the list stays in the window');
      const colours = await list.evaluate((e) => [getComputedStyle(e).backgroundColor, getComputedStyle(e).color]);
      assert(colours[0] !== colours[1] && colours[0] !== 'rgba(0, 0, 0, 0)', `the list has a background of its own (${colours})`);

      // Escape closes the list and leaves the editor as it was; the next one hands Tab back.
      await page.keyboard.press('Escape');
      await until(async () => !(await list.isVisible()), 'the list closes on Escape');
      assertEqual(await hint.textContent(), 'Tab indents · Esc, then Tab: move on', 'the first Escape only closed the list');
      await page.keyboard.press('Escape');
      assertEqual(await hint.textContent(), 'Tab moves focus · Ctrl+M: Tab indents', 'the second Escape hands Tab back');

      // Asked for again with Ctrl+Space.
      await page.keyboard.press('Control+Space');
      await list.waitFor();
      assert((await list.getByRole('option').allTextContents()).some((o) => o.startsWith('orders')), 'Ctrl+Space lists the names again');
    },
  },
];
