// The PostgreSQL console on a scripted back end (web/src/workspaces/rds/console/fixture): its
// layout (toolbar, editor, results, side pane and rail side by side), running at the cursor after
// a non-BMP character, two result sets, the transaction badge, a 201-row table browse, the object
// tree and a definition, and the history. A screenshot is left in the temporary folder to look at.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveFolder } from './fixture.mjs';
import { assert, assertEqual, box, clippedTexts } from './harness.mjs';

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

const calls = (page, cmd) => page.evaluate((c) => window.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

export const tests = [
  {
    name: 'PostgreSQL console: run at the cursor, results, transactions, browse, tree, source and history',
    fixture: true,
    browser: { viewport: { width: 1280, height: 820 } },
    async run({ page }) {
      const site = await consolePage();
      await page.goto(site.url);
      const editor = page.locator('.cm-content');
      await editor.waitFor();
      await page.getByText('10 objects · introspected', { exact: false }).waitFor();

      // Layout: the main column and the side pane stand side by side, the editor above the results.
      const main = await box(page.locator('.pg-console__main'));
      const side = await box(page.locator('.pg-console__side-panel'));
      const edit = await box(page.locator('.pg-console__editor'));
      const results = await box(page.locator('.pg-console__results-frame'));
      assertEqual(Math.round(side.width), 320, 'side pane width');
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
      assertEqual(Math.round((await box(page.locator('.pg-console__side-panel'))).width), 400, 'tool window dragged wider');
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
      await page.getByRole('button', { name: 'Explain analyze' }).click();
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
      assertEqual(await clippedTexts(page.locator('.pg-tree__name')), [], 'tree names shown whole');
      const table = await box(page.locator('.pg-console__table--fill'));
      assert(table.y + table.height >= 800, 'the browsed rows fill the results area');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-browse.png') });

      // The definition of the table from its row's menu.
      const row = page.locator('.pg-tree__row', { has: page.locator('.pg-tree__name', { hasText: /^orders$/ }) });
      await row.hover();
      await row.getByRole('button', { name: 'View source' }).click();
      await page.getByTestId('definition').waitFor();
      assert((await page.getByTestId('definition').textContent()).startsWith('CREATE TABLE public.orders ('), 'definition');

      await page.getByRole('button', { name: 'Query history' }).click();
      await page.getByRole('list', { name: 'Query history' }).waitFor();
      assert((await page.getByRole('list', { name: 'Query history' }).textContent()).includes('orders · 12 ms · 3 rows'), 'history line');
    },
  },
];
