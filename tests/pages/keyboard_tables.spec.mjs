// Result tables worked by keyboard alone, as a table of cases: for each table whose rows open a
// detail, Tab from a control before it lands on one row (and the next Tab leaves the table),
// the arrows, Home and End move the cursor, Enter (or Space) opens the row, and the case checks
// the detail that opened. Then the S3 object list of a 3,000-key folder: ArrowDown, PageDown and
// End keep the focus in the list as it draws only the rows in view, End reaches the last key,
// Space and Shift+arrows select, Backspace goes to the folder above.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1) and, for
// DynamoDB, to dynalite (tools/services.d/dynalite.sh). The tables of the Valkey keys and live
// messages and the Kafka brokers and consumer groups need worlds of their own (a cache or a
// cluster through a tunnel): their flows (valkey_keys.spec.mjs, msk.spec.mjs) open a row by keys
// with the same steps (row_keys.mjs).
import { join } from 'node:path';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, skipFlow, until } from './harness.mjs';
import { dynamoCase, EXAMPLE, keyboardWorld, openS3Folder, openScan } from './keyboard_world.mjs';
import { assertGridFocus, focusedRow, pressOnRows, ROWS, tabIntoGrid } from './row_keys.mjs';

const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';
const { fake, envFor } = await keyboardWorld();

/**
 * The cases: `open` brings the table on screen and answers {grid, start} (the control to Tab
 * from); `keys` move the cursor; `press` opens; `detail` checks what opened (the row's text given).
 */
const cases = [
  {
    table: 'DynamoDB items of a Scan',
    ...dynamoCase,
    async open(ws) {
      await (await openScan(ws)).click();
      const grid = ws.getByRole('grid', { name: 'Items read' });
      await grid.locator('tbody tr').nth(2).waitFor();
      return { grid, start: ws.getByRole('button', { name: 'Next page' }) };
    },
    keys: ['ArrowDown', 'ArrowDown', 'End', 'Home', 'ArrowDown'],
    async detail(ws) {
      const item = ws.getByRole('region', { name: 'Selected item' });
      await item.waitFor();
      return item.textContent();
    },
  },
  {
    table: 'SQS received messages',
    workspace: 'sqs',
    // Wide enough for the message pane beside the queue.
    viewport: { width: 1400, height: 860 },
    keyId: 'AKIDFAKESQS',
    async open(ws) {
      await ws.locator('[data-queue="orders"]').click();
      await ws.getByText('Ready for consumers').waitFor();
      await ws.getByRole('button', { name: 'Peek messages' }).click();
      await ws.getByRole('alertdialog', { name: 'Confirm receive' }).getByRole('button', { name: 'Peek messages' }).click();
      const grid = ws.getByRole('grid', { name: 'Fetched messages' });
      await grid.locator('tbody tr').nth(1).waitFor();
      return { grid, start: ws.getByRole('searchbox', { name: 'Search' }).or(ws.getByRole('textbox', { name: 'Search' })).first() };
    },
    keys: ['ArrowDown', 'End', 'ArrowUp', 'ArrowDown'],
    async detail(ws) {
      const details = ws.getByRole('complementary', { name: 'Message' });
      await details.getByRole('tab', { name: 'Body' }).waitFor();
      return details.textContent();
    },
  },
  {
    table: 'ECS tasks of a service',
    workspace: 'ecs',
    keyId: EXAMPLE,
    async open(ws, page) {
      await ws.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      const main = ws.locator('.ecs__main');
      await main.getByRole('tab', { name: /^Tasks/ }).click();
      const grid = main.getByRole('grid', { name: 'Tasks' });
      await grid.locator('tbody tr').first().waitFor();
      return { grid, start: main.getByRole('button', { name: 'Refresh tasks' }), page };
    },
    keys: ['End', 'Home'],
    press: ' ',
    async detail(ws, page) {
      const panel = page.getByRole('complementary', { name: 'Task' });
      await panel.getByText('Lifecycle').waitFor();
      return panel.textContent();
    },
  },
  {
    table: 'Step Functions timeline steps',
    workspace: 'sfn',
    keyId: 'AKIDFAKESFN',
    async open(ws) {
      await ws.locator('[data-machine="Orders"]').click();
      await ws.locator('[data-run="run-failed"]').click();
      const tab = ws.getByRole('tab', { name: 'Timeline' });
      await tab.click();
      const grid = ws.getByRole('grid', { name: 'Timeline' });
      await grid.locator('tbody tr[data-row="1"]').waitFor();
      return { grid, start: tab };
    },
    keys: ['ArrowDown'],
    async detail(ws) {
      const side = ws.getByRole('complementary', { name: 'Give up' });
      await side.waitFor();
      return `Give up ${await side.textContent()}`;
    },
  },
  {
    table: 'RDS Top SQL from Performance Insights',
    workspace: 'rds',
    keyId: EXAMPLE,
    async open(ws) {
      await ws.locator('[data-target="db-b"]').click();
      const tab = ws.getByRole('tab', { name: 'Top SQL' });
      await tab.click();
      const grid = ws.getByRole('grid', { name: 'Top SQL · digests by load' });
      await grid.locator('tbody tr').nth(2).waitFor({ timeout: 20_000 });
      return { grid, start: ws.getByRole('button', { name: 'Refresh top SQL' }) };
    },
    keys: ['ArrowDown', 'ArrowDown', 'ArrowUp'],
    async detail(ws) {
      const detail = ws.getByRole('complementary', { name: 'Digest' });
      await detail.waitFor();
      return detail.textContent();
    },
    // The detail shows the statement in full; the row a shortened form of it.
    compare: (row, detail) => detail.includes(row.split(' ').slice(1, 4).join(' ').trim()) || detail.replace(/\s+/g, ' ').includes(row.replace(/^[\d.]+\s*/, '').slice(0, 12)),
  },
  {
    table: 'MSK topics',
    workspace: 'msk',
    keyId: EXAMPLE,
    async open(ws) {
      await ws.locator('[data-cluster="orders"]').click();
      const tab = ws.getByRole('tab', { name: 'Topics' });
      await tab.click();
      const grid = ws.getByRole('listbox', { name: 'Topics' });
      await grid.locator(ROWS).nth(1).waitFor();
      return { grid, start: ws.getByRole('button', { name: 'Refresh topics' }) };
    },
    keys: ['End', 'Home', 'ArrowDown'],
    async detail(ws) {
      const pane = ws.getByRole('complementary', { name: 'Topic' });
      await pane.getByText('retention.ms').waitFor().catch(() => undefined);
      await pane.waitFor();
      return pane.textContent();
    },
    compare: (row, detail) => detail.includes(row.match(/^[a-z][\w.-]*/)?.[0] ?? row),
  },
  {
    table: 'S3 event mappings',
    workspace: 's3',
    keyId: 'AKIDMAPDEV',
    async open(ws, page) {
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'media-bucket' }).waitFor();
      const chip = ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[data-key="notes.txt"]').getByRole('button', { name: /^Event wiring:/ });
      await chip.waitFor({ timeout: 60_000 });
      await chip.click();
      const dialog = page.getByRole('dialog', { name: 'Event mappings · notes.txt' });
      const grid = dialog.getByRole('grid', { name: 'Event mappings' });
      await grid.locator('tbody tr').nth(3).waitFor();
      return { grid, start: dialog.getByRole('button', { name: 'Close dialog' }), page };
    },
    keys: ['ArrowDown'],
    async detail(ws, page) {
      const dialog = page.getByRole('dialog', { name: 'Event mappings · notes.txt' });
      await dialog.getByRole('button', { name: /^thumbnail/ }).waitFor();
      return `thumbnail ${await dialog.locator('.s3-mapdetail').first().textContent().catch(() => '')}`;
    },
    compare: (row, detail) => row.includes('thumbnail') && detail.includes('thumbnail'),
  },
];

const tableFlows = cases.map((c) => ({
  name: `Keyboard tables: ${c.table}: one Tab stop; arrows, Home and End move; ${c.press === ' ' ? 'Space' : 'Enter'} opens the row`,
  browser: { viewport: c.viewport ?? { width: 1366, height: 768 } },
  host: { env: envFor(c.keyId, c.env) },
  async run({ page, host }) {
    if (c.skip) skipFlow(c.skip);
    assert(fake, 'the fake AWS endpoint started');
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const ws = await openWorkspace(page, host, c.workspace);
    const { grid, start } = await c.open(ws, page);
    const first = await tabIntoGrid(page, grid, start, c.table);
    const count = await grid.locator(ROWS).count();
    assert(count >= 2, `${c.table}: at least two rows to move between (${count})`);
    await assertGridFocus(grid, c.table);
    const at = await pressOnRows(page, grid, c.keys, c.table);
    // Where the keys lead: each step clamped to the rows.
    let expected = first.index;
    for (const key of c.keys) expected = key === 'Home' ? 0 : key === 'End' ? count - 1 : Math.max(0, Math.min(count - 1, expected + (key === 'ArrowDown' ? 1 : -1)));
    assertEqual(at.index, expected, `${c.table}: the keys moved the cursor to row ${expected}`);
    if (SHOTS) await page.screenshot({ path: join(SHOTS, `keyboard-table-${c.workspace}.png`) });
    await page.keyboard.press(c.press ?? 'Enter');
    const detail = (await c.detail(ws, page)).replace(/\s+/g, ' ');
    const rowText = at.text.replace(/\s+/g, ' ').trim();
    const compare = c.compare ?? ((row, d) => row.split(' ').filter((w) => w.length > 3).slice(0, 3).some((w) => d.includes(w)));
    assert(compare(rowText, detail), `${c.table}: the detail is the focused row's (row "${rowText.slice(0, 80)}", detail "${detail.slice(0, 160)}")`);
    assertEqual(await grid.locator(ROWS).and(grid.locator('[aria-selected="true"]')).evaluateAll((rows) => rows.map((r) => Number(r.dataset.row ?? r.dataset.index))), [at.index], `${c.table}: the opened row is the selected one`);
    assertEqual(errors, [], 'no page errors');
  },
}));

// The 3,000-key folder of the fake endpoint's S3, over three listing pages.
const BIG = 3_000;
const bigKeys = Array.from({ length: BIG }, (_, i) => `many/k${String(i).padStart(5, '0')}`);
const LAST = bigKeys[BIG - 1];
let bigSeeded = null;
async function seedBigFolder() {
  bigSeeded ??= (async () => {
    const control = (method, path, body) => fake.control(method, `/s3${path}`, body);
    await control('POST', '/buckets', { name: 'big-folder', location: 'eu-west-1' });
    for (let i = 0; i < bigKeys.length; i += 250) await Promise.all(bigKeys.slice(i, i + 250).map((key) => control('POST', '/objects', { bucket: 'big-folder', key, body: 'x' })));
    await control('POST', '/objects', { bucket: 'big-folder', key: 'top.txt', body: 'x' });
  })();
  return bigSeeded;
}

const s3Flow = {
  name: 'Keyboard tables: the S3 list of a 3,000-key folder keeps the focus through ArrowDown, PageDown and End, and End reaches the last key',
  browser: { viewport: { width: 1366, height: 768 } },
  host: { env: envFor('AKIDSECRETSS3') },
  async run({ page, host }) {
    assert(fake, 'the fake AWS endpoint started');
    await seedBigFolder();
    const ws = await openWorkspace(page, host, 's3');
    const { list, address } = await openS3Folder(ws, 'big-folder', 'many/', 'many/k00000');

    // One Tab stop: from the address field Tab lands on the first row, the next leaves the list.
    const first = await tabIntoGrid(page, list, address, 'the object list', 40);
    assertEqual(first.key, 'many/k00000', 'Tab lands on the first object');
    await assertGridFocus(list, 'the object list');
    const stops = await list.evaluate((g) => g.querySelectorAll('[tabindex="0"], input:not([tabindex="-1"]), button:not([tabindex="-1"])').length);
    assertEqual(stops, 1 + 5, 'one Tab stop among the rows (the header check box and four sort buttons besides)');

    const drawn = () => list.locator('tbody tr[data-index]').count();
    // The focused row lies inside the list's box, below its header.
    const inView = () =>
      list.evaluate((g) => {
        const box = g.closest('.s3-list__scroll').getBoundingClientRect();
        const head = g.querySelector('thead').getBoundingClientRect();
        const row = document.activeElement.getBoundingClientRect();
        return row.top >= head.bottom - 1 && row.bottom <= box.bottom + 1;
      });
    const step = async (key, expectKey) => {
      await page.keyboard.press(key);
      await until(async () => (await focusedRow(list)).key === expectKey, `${key} puts the focus on ${expectKey}`, 10_000);
      const at = await focusedRow(list);
      assert(at.isRow, `after ${key} the focus is on a row of the list (${JSON.stringify(at)})`);
      await until(() => inView(), `after ${key} the focused row is scrolled into view`, 5_000);
      assert((await drawn()) < 120, `only the rows in view are drawn (${await drawn()})`);
    };
    await step('ArrowDown', 'many/k00001');
    await step('ArrowDown', 'many/k00002');
    const perPage = await list.evaluate((g) => Math.floor(g.closest('.s3-list__scroll').clientHeight / 29) - 2);
    await step('PageDown', bigKeys[2 + Math.max(1, perPage)]);
    assertEqual(await ws.locator('.s3-list__row[aria-selected="true"]').evaluateAll((rows) => rows.map((r) => r.dataset.key)), [bigKeys[2 + Math.max(1, perPage)]], 'the selection follows the cursor');
    // End goes to the last key loaded; the next pages come as the list nears its end, and End again goes on.
    const loadedRows = async () => Number(await list.getAttribute('aria-rowcount')) - 1;
    for (let i = 0; i < 8; i++) {
      const loaded = await loadedRows();
      await page.keyboard.press('End');
      await until(async () => {
        const at = await focusedRow(list);
        return at.isRow && at.index >= loaded - 1;
      }, `End puts the focus on the last of the ${loaded} rows loaded`, 20_000);
      if ((await focusedRow(list)).key === LAST) break;
      await until(async () => (await loadedRows()) > loaded, 'the next page of the folder comes in', 30_000);
    }
    const end = await focusedRow(list);
    assertEqual([end.isRow, end.key], [true, LAST], 'End reaches the last key of the folder, with the focus on its row');
    await until(() => inView(), 'the last row is scrolled into view');
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'keyboard-table-s3.png') });

    // Shift+ArrowUp stretches the selection, Space toggles the cursor's row, Home goes back up.
    const selected = () => ws.locator('.s3-list__row[aria-selected="true"]').evaluateAll((rows) => rows.map((r) => r.dataset.key).sort());
    await pressOnRows(page, list, ['Shift+ArrowUp'], 'the object list');
    await pressOnRows(page, list, ['Shift+ArrowUp'], 'the object list');
    assertEqual(await selected(), bigKeys.slice(-3), 'Shift+ArrowUp selects from the anchor to the cursor');
    await page.keyboard.press(' ');
    assertEqual(await selected(), bigKeys.slice(-2), 'Space unchecks the row under the cursor');
    await ws.getByText('2 selected').first().waitFor();
    await step('Home', 'many/k00000');
    // The workspace's keys act on what the keys selected: F2 renames the one row, Delete asks for it.
    await page.keyboard.press('F2');
    const rename = page.getByRole('dialog', { name: 'Rename item' });
    await rename.waitFor();
    assertEqual(await rename.getByRole('textbox').first().inputValue(), 'k00000', 'F2 renames the row under the cursor');
    await page.keyboard.press('Escape');
    await rename.waitFor({ state: 'detached' });
    await until(async () => (await focusedRow(list)).key === 'many/k00000', 'the focus is back on the row after the dialog');
    await page.keyboard.press('Delete');
    const remove = page.getByRole('dialog').filter({ has: page.getByRole('button', { name: 'Delete', exact: true }) });
    await remove.getByText('k00000').first().waitFor();
    await page.keyboard.press('Escape');
    await remove.waitFor({ state: 'detached' });
    await until(async () => (await focusedRow(list)).key === 'many/k00000', 'and after the delete question');

    // Backspace goes to the folder above, and its list takes the focus.
    await page.keyboard.press('Backspace');
    await list.locator('tr[data-key="top.txt"]').waitFor();
    await until(async () => (await focusedRow(list)).isRow, 'the folder above takes the focus on its list');
    assertEqual(await ws.getByRole('dialog').count(), 0, 'Backspace in the list asks to delete nothing');
  },
};

export const tests = [...tableFlows, s3Flow];
