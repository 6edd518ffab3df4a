import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { carrySelection, clamp, firstCell, isSingle, selectionRect, type Selection } from './selection';
import { ROW_HEIGHT } from './useColumnLayout';

// The selected cells: a rectangle from an anchor to the active cell, kept inside the rows and
// columns shown, carried over a refresh of the rows, and drawn with the pointer.

interface SelectionInput<R> {
  rows: readonly R[];
  colCount: number;
  resetKey: unknown;
  rowKey?: (row: R) => unknown;
  onSelectRow?: (row: R | undefined, index: number) => void;
  scrollRef: RefObject<HTMLDivElement | null>;
  focusGrid: () => void;
}

export function useGridSelection<R>({ rows, colCount, resetKey, rowKey, onSelectRow, scrollRef, focusGrid }: SelectionInput<R>) {
  const [selection, setSelection] = useState<Selection>(firstCell);
  const dragging = useRef(false);

  // Selection across row changes: a new query starts over at the first cell; a refresh of the
  // same query keeps the active row by its identity (or its position when rows have none).
  const previous = useRef({ rows, resetKey });
  useEffect(() => {
    const before = previous.current;
    previous.current = { rows, resetKey };
    if (before.rows === rows && before.resetKey === resetKey) return;
    if (before.resetKey !== resetKey) {
      setSelection(firstCell());
      scrollRef.current?.scrollTo({ top: 0 });
      return;
    }
    setSelection((s) => {
      if (rowKey) return carrySelection(s, before.rows, rows, rowKey).selection;
      const last = Math.max(0, rows.length - 1);
      return { active: { ...s.active, row: clamp(s.active.row, 0, last) }, anchor: { ...s.anchor, row: clamp(s.anchor.row, 0, last) } };
    });
  }, [rows, resetKey, rowKey]);

  const sel: Selection = useMemo(() => {
    const lastRow = Math.max(0, rows.length - 1);
    const lastCol = Math.max(0, colCount - 1);
    const fix = (c: { row: number; col: number }) => ({ row: clamp(c.row, 0, lastRow), col: clamp(c.col, 0, lastCol) });
    return { active: fix(selection.active), anchor: fix(selection.anchor) };
  }, [selection, rows.length, colCount]);
  const rect = selectionRect(sel);
  const single = isSingle(sel);

  useEffect(() => {
    onSelectRow?.(rows[sel.active.row], sel.active.row);
  }, [sel.active.row, rows, onSelectRow]);

  const onCellPointerDown = (e: React.PointerEvent, row: number, col: number) => {
    if (e.button === 2) {
      const inside = row >= rect.top && row <= rect.bottom && col >= rect.left && col <= rect.right;
      if (!inside) setSelection({ active: { row, col }, anchor: { row, col } });
      return;
    }
    if (e.button !== 0) return;
    focusGrid();
    setSelection((s) => (e.shiftKey ? { active: { row, col }, anchor: s.anchor } : { active: { row, col }, anchor: { row, col } }));
    dragging.current = true;
    const up = () => {
      dragging.current = false;
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointerup', up);
  };

  const onCellPointerEnter = (row: number, col: number) => {
    if (!dragging.current) return;
    setSelection((s) => ({ active: { row, col }, anchor: s.anchor }));
  };

  const onBodyPointerMove = (e: React.PointerEvent) => {
    if (!dragging.current || !scrollRef.current) return;
    const box = scrollRef.current.getBoundingClientRect();
    if (e.clientY > box.bottom - 24) scrollRef.current.scrollTop += ROW_HEIGHT;
    else if (e.clientY < box.top + ROW_HEIGHT + 40) scrollRef.current.scrollTop -= ROW_HEIGHT;
  };

  const selectColumn = (col: number, extend = false) => {
    const last = Math.max(0, rows.length - 1);
    setSelection((s) => ({ anchor: { row: 0, col: extend ? s.anchor.col : col }, active: { row: last, col } }));
  };

  return { sel, rect, single, setSelection, onCellPointerDown, onCellPointerEnter, onBodyPointerMove, selectColumn };
}
