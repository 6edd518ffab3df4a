import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { pageRows, virtualKeyTarget } from '../../kit/VirtualList';
import './rowKeys.css';

// The keys of a result table whose rows open a detail: the table is a grid and one Tab stop (the
// row under the cursor, else the open row, else the first), the arrows, Home, End, PageUp and
// PageDown move the cursor from row to row, and Enter (and Space, unless the table says not)
// opens the row under it. A control inside a row keeps its own keys. Every row of such a table
// is in the page; the virtual lists have their own cursor (`VirtualList`, the S3 object list).

/** What a key does on a row of `count`: move the cursor to a row, open the row, or nothing. */
export type RowKeyAction = { move: number } | { open: number } | null;

export interface RowKeyInput {
  key: string;
  alt?: boolean;
  ctrl?: boolean;
  meta?: boolean;
}

/**
 * The action of a key on the row at `index` of `count` rows, `page` rows to a page. Keys with
 * Alt, Control or Command are left to the page (its shortcuts, the browser's).
 */
export function rowKeyAction(k: RowKeyInput, index: number, count: number, page: number, space = true): RowKeyAction {
  if (count === 0 || k.alt || k.ctrl || k.meta) return null;
  const at = Math.min(Math.max(0, index), count - 1);
  if (k.key === 'Enter' || (space && k.key === ' ')) return { open: at };
  const next = virtualKeyTarget(k.key, at, count, page);
  return next === null ? null : { move: next };
}

/** The rows a page moves in the nearest box that scrolls around the table. */
function pageOf(row: HTMLElement): number {
  let box: HTMLElement | null = row.parentElement;
  while (box && box !== document.body) {
    const style = getComputedStyle(box);
    if (/(auto|scroll)/.test(style.overflowY) && box.scrollHeight > box.clientHeight) break;
    box = box.parentElement;
  }
  const view = box && box !== document.body ? box.clientHeight : window.innerHeight;
  return pageRows(view, Math.max(1, row.offsetHeight));
}

export interface RowKeysOptions {
  /** The rows of the table, as drawn. */
  count: number;
  /** The name screen readers give the table. */
  label: string;
  /** The open (or selected) row, -1 for none: the Tab stop until the cursor moves. */
  selected: number;
  /** Enter (or Space) on a row, or a click on it. */
  onOpen: (index: number) => void;
  /** Space opens too (default); false where Space belongs to something else. */
  space?: boolean;
}

export function useRowKeys({ count, label, selected, onOpen, space = true }: RowKeysOptions) {
  const tableRef = useRef<HTMLTableElement>(null);
  const [cursor, setCursor] = useState(-1);
  const focusNext = useRef<number | null>(null);
  const tabStop = count === 0 ? -1 : cursor >= 0 && cursor < count ? cursor : selected >= 0 && selected < count ? selected : 0;

  const rowAt = (index: number) => tableRef.current?.querySelector<HTMLElement>(`:scope > tbody > tr[data-row="${index}"]`) ?? null;

  // The cursor moved by a key: its row has its Tab stop now; give it the focus.
  useLayoutEffect(() => {
    const at = focusNext.current;
    if (at === null) return;
    focusNext.current = null;
    const row = rowAt(at);
    row?.focus({ preventScroll: true });
    row?.scrollIntoView?.({ block: 'nearest' });
  });

  const latest = useRef({ onOpen, tabStop, count, space });
  latest.current = { onOpen, tabStop, count, space };

  const onKeyDown = useCallback((e: KeyboardEvent<HTMLTableElement>) => {
    const target = e.target as HTMLElement;
    const row = target.closest?.('tr[data-row]') as HTMLElement | null;
    // Keys of a control inside a row are its own.
    if (!row || row !== target || row.closest('table') !== tableRef.current) return;
    const { onOpen: open, count: n, space: spaceOpens } = latest.current;
    const index = Number(row.dataset.row);
    const action = rowKeyAction({ key: e.key, alt: e.altKey, ctrl: e.ctrlKey, meta: e.metaKey }, index, n, pageOf(row), spaceOpens);
    if (!action) return;
    e.preventDefault();
    if ('open' in action) {
      open(action.open);
      return;
    }
    setCursor(action.move);
    focusNext.current = action.move;
  }, []);

  const tableProps = { ref: tableRef, role: 'grid', 'aria-label': label, onKeyDown } as const;

  const rowProps = (index: number) => ({
    'data-row': index,
    tabIndex: index === tabStop ? 0 : -1,
    onFocus: (e: FocusEvent<HTMLTableRowElement>) => {
      if (e.target === e.currentTarget) setCursor(index);
    },
    onClick: () => latest.current.onOpen(index),
  });

  return { tableProps, rowProps, tabStop };
}
