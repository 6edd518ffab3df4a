// Steps of the page flows that work a result table by keyboard alone: Tab into the table from a
// control before it, find that the table is one Tab stop on a row, move the cursor by keys and
// open the row with Enter (or Space).
import { assert, assertEqual } from './harness.mjs';

/**
 * The rows of a table as drawn: a table's body rows, or the rows of a list that draws only the rows
 * in view (VirtualList), each with its place among all the rows.
 */
export const ROWS = ':scope > tbody > tr[data-row], :scope > tbody > tr[data-index], :scope > [data-index]';

/** What has the focus: whether it is a row of `grid`, the row's text and its place among the rows. */
export function focusedRow(grid) {
  return grid.evaluate((g, rowsSelector) => {
    const e = document.activeElement;
    const row = e?.closest?.('tr, [data-index]');
    const inside = !!e && g.contains(e);
    const rows = [...g.querySelectorAll(rowsSelector)];
    return {
      inside,
      isRow: inside && e === row && rows.includes(row),
      index: row ? Number(row.dataset.row ?? row.dataset.index) : -1,
      text: row ? [...(row.cells ?? row.children)].map((c) => c.textContent.trim()).join(' ') : '',
      tag: e?.tagName.toLowerCase() ?? null,
      key: row?.dataset.key ?? null,
      header: !!row?.closest('thead'),
    };
  }, ROWS);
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

/** The PNG `png` (a Buffer) as RGBA bytes, decoded in a blank page of the same browser. */
async function pixels(page, png) {
  const blank = await page.context().newPage();
  try {
    return await blank.evaluate(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, data: Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data) };
    }, png.toString('base64'));
  } finally {
    await blank.close();
  }
}

/**
 * The focused row's ring as drawn: along its top and bottom edges, at columns across the part of
 * the row in view (a sticky cell or a neighbour painted over it would hide it there), the whole
 * ring shows. Answers the columns where an edge shows less.
 */
async function ringGaps(page, grid) {
  const seen = await grid.evaluate((g) => {
    const row = document.activeElement;
    const style = getComputedStyle(row);
    // The ring's colour: the row's outline, or the focus ring colour its cells draw instead.
    const resolve = (value) => {
      const probe = document.createElement('span');
      probe.style.color = value;
      document.body.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    };
    const colour = resolve(style.outlineStyle === 'solid' ? style.outlineColor : 'var(--input-focus-ring)');
    const box = row.getBoundingClientRect();
    let left = box.left, right = box.right;
    for (let e = row.parentElement; e; e = e.parentElement) {
      const o = getComputedStyle(e).overflowX;
      if (o === 'auto' || o === 'scroll' || o === 'hidden') {
        const clip = e.getBoundingClientRect();
        left = Math.max(left, clip.left);
        right = Math.min(right, clip.right);
      }
    }
    right = Math.min(right, window.innerWidth);
    return { colour, top: box.top, bottom: box.bottom, left, right };
  });
  const parts = (c) => c.match(/[\d.]+/g).map(Number);
  const [r0, g0, b0, a0 = 1] = parts(seen.colour);
  const x = Math.max(0, Math.floor(seen.left));
  const width = Math.floor(seen.right) - x;
  const gaps = [];
  for (const [name, edge] of [['top', seen.top], ['bottom', seen.bottom]]) {
    const y = Math.max(0, Math.floor(edge) - 4);
    const image = await pixels(page, await page.screenshot({ clip: { x, y, width, height: 9 } }));
    const at = (c, r) => [...image.data.slice((r * image.width + c) * 4, (r * image.width + c) * 4 + 3)];
    // How much of the ring a column of the band shows, in pixels: each pixel's share of the way
    // from the background beyond the edge to the ring as drawn over it (a ring at a fractional
    // place is spread over three pixels).
    const coverage = (c) => {
      const under = at(c, name === 'top' ? 0 : image.height - 1);
      const ring = [r0, g0, b0].map((v, k) => v * a0 + under[k] * (1 - a0));
      const span = ring.map((v, k) => v - under[k]);
      const length = span.reduce((sum, v) => sum + v * v, 0) || 1;
      let sum = 0;
      for (let r = 0; r < image.height; r++) {
        const p = at(c, r);
        sum += Math.min(1, Math.max(0, p.reduce((acc, v, k) => acc + (v - under[k]) * span[k], 0) / length));
      }
      return sum;
    };
    // Columns a few pixels in from each end and between: the first and last cells included.
    const columns = [4, 10, 24, 48, Math.floor(image.width / 2), image.width - 24, image.width - 10, image.width - 4].filter((c) => c >= 0 && c < image.width);
    const shown = columns.map(coverage);
    const most = Math.max(...shown);
    // The ring is two pixels wide: all of it shows everywhere, not a sliver beside a cell drawn over it.
    columns.forEach((c, i) => {
      if (shown[i] < 1.5 || shown[i] < 0.8 * most) gaps.push(`${name} edge at ${x + c}px (${shown[i].toFixed(2)} px of the ring, ${most.toFixed(2)} at most)`);
    });
  }
  return { gaps, colour: seen.colour };
}

/**
 * The table's semantics and name (a grid, or the listbox of a list that draws only the rows in
 * view), and a focus ring on the focused row that is seen whole.
 */
export async function assertGridFocus(grid, what) {
  const seen = await grid.evaluate((g) => ({ role: g.getAttribute('role'), name: g.getAttribute('aria-label'), onRow: !!document.activeElement?.closest?.('tr, [data-index]') }));
  assert(['grid', 'listbox'].includes(seen.role), `${what}: a grid or a listbox (${seen.role})`);
  assertEqual([!!seen.name, seen.onRow], [true, true], `${what}: named, with the focus on a row`);
  const ring = await ringGaps(grid.page(), grid);
  assertEqual(ring.gaps, [], `${what}: the focused row's ring (${ring.colour}) shows along both edges of the row in view`);
}
