import type { Rect } from './copying';

export interface Cell {
  row: number;
  col: number;
}

export interface Selection {
  active: Cell;
  anchor: Cell;
}

export const firstCell = (): Selection => ({ active: { row: 0, col: 0 }, anchor: { row: 0, col: 0 } });

export function selectionRect(s: Selection): Rect {
  return {
    top: Math.min(s.active.row, s.anchor.row),
    bottom: Math.max(s.active.row, s.anchor.row),
    left: Math.min(s.active.col, s.anchor.col),
    right: Math.max(s.active.col, s.anchor.col),
  };
}

export function isSingle(s: Selection): boolean {
  return s.active.row === s.anchor.row && s.active.col === s.anchor.col;
}

export const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

export interface KeyInput {
  key: string;
  shift: boolean;
  mod: boolean;
}

/** The selection after a navigation key, or null when the key does not move it. */
export function moveSelection(s: Selection, k: KeyInput, rowCount: number, colCount: number, pageRows: number): Selection | null {
  if (rowCount === 0 || colCount === 0) return null;
  let { row, col } = s.active;
  const page = Math.max(1, pageRows - 1);
  switch (k.key) {
    case 'ArrowUp': row--; break;
    case 'ArrowDown': row++; break;
    case 'ArrowLeft': col--; break;
    case 'ArrowRight': col++; break;
    case 'Home': col = 0; if (k.mod) row = 0; break;
    case 'End': col = colCount - 1; if (k.mod) row = rowCount - 1; break;
    case 'PageUp': row -= page; break;
    case 'PageDown': row += page; break;
    default: return null;
  }
  const active = { row: clamp(row, 0, rowCount - 1), col: clamp(col, 0, colCount - 1) };
  return { active, anchor: k.shift ? s.anchor : active };
}

export function selectAll(rowCount: number, colCount: number): Selection {
  return { anchor: { row: 0, col: 0 }, active: { row: Math.max(0, rowCount - 1), col: Math.max(0, colCount - 1) } };
}

/**
 * Carries the selection over a change of rows: the active row follows the row with the same
 * identity; when it is gone the selection goes back to the first cell.
 */
export function carrySelection<R>(
  s: Selection,
  before: readonly R[],
  after: readonly R[],
  identity: (row: R) => unknown,
): { selection: Selection; kept: boolean } {
  const activeRow = before[s.active.row];
  if (activeRow === undefined) return { selection: firstCell(), kept: false };
  const id = identity(activeRow);
  const index = after.findIndex((r) => identity(r) === id);
  if (index < 0) return { selection: firstCell(), kept: false };
  const anchorRow = before[s.anchor.row];
  const anchorIndex = anchorRow === undefined ? -1 : after.findIndex((r) => identity(r) === identity(anchorRow));
  return {
    selection: { active: { row: index, col: s.active.col }, anchor: { row: anchorIndex < 0 ? index : anchorIndex, col: s.anchor.col } },
    kept: true,
  };
}
