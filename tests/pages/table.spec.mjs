import { assert, assertEqual } from './harness.mjs';

const activeCell = (page) =>
  page.evaluate(() => {
    const cell = document.querySelector('[role="gridcell"][data-active]');
    const row = cell?.closest('[role="row"]');
    return cell ? { row: Number(row.getAttribute('aria-rowindex')) - 2, col: Number(cell.getAttribute('aria-colindex')) - 1, text: cell.textContent } : null;
  });

// The grid renders the rows it scrolled to on the next frame: wait (with a deadline) until the
// active cell stands where a check wants it, then the caller asserts on what is there.
async function activeCellSettles(page, want) {
  await page
    .waitForFunction(
      ({ minRow, row, col }) => {
        const cell = document.querySelector('[role="gridcell"][data-active]');
        const r = cell ? Number(cell.closest('[role="row"]').getAttribute('aria-rowindex')) - 2 : null;
        const c = cell ? Number(cell.getAttribute('aria-colindex')) - 1 : null;
        return cell !== null && c === col && (row === undefined ? r > minRow : r === row);
      },
      want,
      { timeout: 10_000 },
    )
    .catch(() => {});
}

// The fixture reports the active row after the grid has handled the key, so wait for it to settle.
async function selectedBecomes(page, id, message) {
  const reported = () => page.getByTestId('selected-id').textContent();
  try {
    await page.waitForFunction((want) => document.querySelector('[data-testid="selected-id"]')?.textContent === want, id, { timeout: 10_000 });
  } catch {
    assertEqual(await reported(), id, message);
  }
}

export const tests = [
  {
    name: 'a 10,000-row table scrolls and keeps keyboard selection',
    fixture: true,
    async run({ page, fixture }) {
      await page.goto(`${fixture.origin}/fixtures/table.html?rows=10000`);
      await page.getByText('10,000 rows').waitFor();
      const rendered = await page.locator('[role="row"]').count();
      assert(rendered < 100, `only the visible rows are in the page (${rendered})`);

      await page.locator('[role="gridcell"]').first().click();
      assert(await page.getByRole('button', { name: 'Copy cell (Ctrl+C)' }).isVisible(), 'the copy button names the Linux shortcut');
      await page.keyboard.press('ArrowRight');
      for (let i = 0; i < 3; i++) await page.keyboard.press('PageDown');
      await activeCellSettles(page, { minRow: 30, col: 1 });
      const afterPages = await activeCell(page);
      assert(afterPages && afterPages.row > 30 && afterPages.col === 1, `PageDown moved the active cell (${JSON.stringify(afterPages)})`);

      await page.keyboard.press('Control+End');
      await activeCellSettles(page, { row: 9999, col: 5 });
      await selectedBecomes(page, '9999', 'the active row is reported');
      const last = await activeCell(page);
      assertEqual(last, { row: 9999, col: 5, text: last?.text }, 'Control+End reaches the last cell and scrolls it into view');
      assertEqual(await page.getByTestId('selected-id').textContent(), '9999', 'the active row is reported');

      await page.keyboard.press('Control+Home');
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Shift+ArrowDown');
      await page.getByText('3 × 1 selected').waitFor();
      await page.keyboard.press('Escape');
      await page.getByText('10,000 rows', { exact: true }).waitFor();
    },
  },
  {
    name: 'refreshing the rows keeps the selection on the same row',
    fixture: true,
    async run({ page, fixture }) {
      await page.goto(`${fixture.origin}/fixtures/table.html?rows=500`);
      await page.getByText('500 rows').waitFor();
      await page.locator('[role="gridcell"]').first().click();
      for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowDown');
      await selectedBecomes(page, '5', 'row 5 selected');
      await page.getByRole('button', { name: 'Refresh rows' }).click();
      // The refreshed list is reversed: row id 5 now stands at index 494.
      await page.waitForFunction(() => document.querySelector('[data-testid="selected-id"]')?.textContent === '5');
      // The grid does not jump: it stays where it was, and the next key continues from the kept row.
      await page.locator('[role="grid"]').focus();
      await page.keyboard.press('ArrowDown');
      await selectedBecomes(page, '4', 'keyboard moves on from the kept row');
      assertEqual((await activeCell(page))?.row, 495, 'the active cell is row id 4 at its new place, scrolled into view');
    },
  },
  {
    name: 'the header row and its resize handles stay inside the table when the columns fit',
    fixture: true,
    async run({ page, fixture }) {
      await page.goto(`${fixture.origin}/fixtures/table.html?rows=20`);
      await page.getByText('20 rows').waitFor();
      const boxes = await page.evaluate(() => {
        const box = (el) => {
          const r = el.getBoundingClientRect();
          return { left: r.left, right: r.right };
        };
        const scroll = document.querySelector('.data-table__scroll');
        const handles = [...document.querySelectorAll('.grid__header .grid__resize')];
        return {
          header: box(document.querySelector('.grid__header')),
          scroll: { ...box(scroll), overflowX: scroll.scrollWidth - scroll.clientWidth },
          lastHandle: box(handles[handles.length - 1]),
          handles: handles.length,
        };
      });
      assertEqual(boxes.handles, 6, 'one resize handle per column');
      assert(boxes.header.right <= boxes.scroll.right, `the header ends inside its box (${JSON.stringify(boxes)})`);
      assert(boxes.lastHandle.right <= boxes.header.right, `the last column's handle ends inside the header (${JSON.stringify(boxes)})`);
      assert(boxes.lastHandle.right - boxes.lastHandle.left >= 6, `the last handle keeps its width (${JSON.stringify(boxes)})`);
      assertEqual(boxes.scroll.overflowX, 0, 'the columns fit: nothing scrolls sideways');
    },
  },
];
