// Steps of the page flows that work a result table by keyboard alone: Tab into the table from a
// control before it, find that the table is one Tab stop on a row, move the cursor by keys and
// open the row with Enter (or Space).
import { assert, assertEqual } from './harness.mjs';

/** What has the focus: whether it is a row of `grid`, the row's text and its place among the rows. */
export function focusedRow(grid) {
  return grid.evaluate((g) => {
    const e = document.activeElement;
    const row = e?.closest?.('tr');
    const inside = !!e && g.contains(e);
    const rows = [...g.querySelectorAll(':scope > tbody > tr[data-row], :scope > tbody > tr[data-index]')];
    return {
      inside,
      isRow: inside && e === row && rows.includes(row),
      index: row ? Number(row.dataset.row ?? row.dataset.index) : -1,
      text: row ? [...row.cells].map((c) => c.textContent.trim()).join(' ') : '',
      tag: e?.tagName.toLowerCase() ?? null,
      key: row?.dataset.key ?? null,
      header: !!row?.closest('thead'),
    };
  });
}

/**
 * From `start` (focused first), Tab until the focus is in `grid` past its header's controls (at
 * most `limit` presses): it must land on a row, and the next Tab must leave the table (one Tab stop), Shift+Tab return.
 */
export async function tabIntoGrid(page, grid, start, what, limit = 30) {
  await start.focus();
  let at = null;
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    at = await focusedRow(grid);
    // The header's own controls (a check box, sort buttons) come first.
    if (at.isRow || (at.inside && !at.header)) break;
  }
  assert(at?.inside, `${what}: Tab reaches the table within ${limit} presses`);
  assert(at.isRow, `${what}: Tab lands on a row of the table (${JSON.stringify(at)})`);
  await page.keyboard.press('Tab');
  assert(!(await focusedRow(grid)).inside, `${what}: the next Tab leaves the table, which is one Tab stop`);
  await page.keyboard.press('Shift+Tab');
  const back = await focusedRow(grid);
  assertEqual([back.isRow, back.index], [true, at.index], `${what}: Shift+Tab comes back to the same row`);
  return at;
}

/** Presses `keys` in turn; the focus must stay on a row of `grid` after each. Answers the last row. */
export async function pressOnRows(page, grid, keys, what) {
  let at = null;
  for (const key of keys) {
    await page.keyboard.press(key);
    at = await focusedRow(grid);
    assert(at.isRow, `${what}: after ${key} the focus is on a row of the table (${JSON.stringify(at)})`);
  }
  return at;
}

/** The table's grid semantics and name, and a visible focus ring on the focused row. */
export async function assertGridFocus(grid, what) {
  const seen = await grid.evaluate((g) => {
    const row = document.activeElement;
    const style = row ? getComputedStyle(row) : null;
    return { role: g.getAttribute('role'), name: g.getAttribute('aria-label'), outline: style ? `${style.outlineStyle} ${parseFloat(style.outlineWidth) >= 1}` : null };
  });
  assertEqual([seen.role, !!seen.name, seen.outline], ['grid', true, 'solid true'], `${what}: a named grid with a focus ring on its row`);
}
