import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { Fragment, useCallback, useEffect, useLayoutEffect, useRef, useState, type HTMLAttributes, type ReactElement, type ReactNode } from 'react';
import { listKeyTarget, nearEnd } from '../lib/listKeys';

// A list of resources that draws only the rows in view (and a few either side), however long it
// is, and is one Tab stop: the arrows, Home, End, PageUp and PageDown move a cursor row inside it,
// Enter or Space opens the row under the cursor. The row under the cursor is always drawn, even
// when scrolled away, so Tab comes back to it.

export interface VirtualListProps<T> {
  items: readonly T[];
  /** A key unique in the list; also what `selected` names. */
  itemKey: (item: T) => string;
  label: string;
  /** The row drawn at this height until it is measured. */
  rowHeight: number;
  renderItem: (item: T, index: number) => ReactNode;
  onOpen: (item: T) => void;
  /** The key of the open row (marked selected, and the Tab stop until the cursor moves). */
  selected?: string | null;
  /** The class of the scrolling list (beside `resource-list`) and of each row. */
  className?: string;
  itemClassName?: string;
  /** More attributes of a row: data attributes for tests and links, a title, drag and drop. */
  itemProps?: (item: T) => HTMLAttributes<HTMLDivElement> & Record<`data-${string}`, string | undefined>;
  /** Marks rows other than the open one as selected (for instance one being opened). */
  isSelected?: (item: T) => boolean;
  /** A tree is a flattened list of its shown rows; each row says its level and state through `itemProps`. */
  role?: 'listbox' | 'list' | 'tree';
  overscan?: number;
  /**
   * Every row is exactly `rowHeight` high (one line): rows are not measured, which spares a
   * measurement of the whole list each time a new row comes into view.
   */
  fixedHeight?: boolean;
  /**
   * Drawn below the list (a "Load more", a bound's sentence): beside the list, not inside it, as a
   * list holds only its rows.
   */
  footer?: ReactNode;
  /**
   * Rows that carry a check of their own beside being open: each row says it is checked, and
   * Space checks or unchecks the row under the cursor (Enter opens it).
   */
  isChecked?: (item: T) => boolean;
  onToggle?: (item: T) => void;
  /**
   * Column heads over the rows, `headerHeight` high, inside the box that scrolls but outside the
   * list: they keep to the rows' columns when the box scrolls sideways and stay in view when it
   * scrolls down. A row scrolled to stays clear of them.
   */
  header?: ReactNode;
  headerHeight?: number;
  /** Is handed the box that scrolls (for a cue at an edge that holds more). */
  boxRef?: (el: HTMLDivElement | null) => void;
  /**
   * Keys of a row beyond the list's own (a tree's ArrowRight and ArrowLeft, which open or close the
   * row): answers the row the cursor goes to, the same one when the key only opened or closed it,
   * or null to leave the key alone.
   */
  rowKey?: (key: string, item: T, index: number) => number | null;
  /**
   * Wraps a drawn row in something that takes the row itself as its one child (a context menu,
   * which then opens on the row, by the mouse and by the keyboard's menu key).
   */
  wrapRow?: (item: T, row: ReactElement) => ReactElement;
  /**
   * Called when the rows drawn come near the last item (`nearEnd`, lib/listKeys.ts), so that a list
   * loaded page by page can fetch the next page before the end is reached.
   */
  onNearEnd?: () => void;
}

const ROW_ROLE = { listbox: 'option', list: 'listitem', tree: 'treeitem' } as const;

/** Rows drawn while the list has no size yet. */
export const UNMEASURED_ROWS = 24;

/** Rows moved by PageUp and PageDown: the rows in view less one, at least one. */
export function pageRows(viewHeight: number, rowHeight: number): number {
  return Math.max(1, Math.floor(viewHeight / rowHeight) - 1);
}

/** Where a key moves the cursor: the steps of `listKeyTarget` and a page either way. */
export function virtualKeyTarget(key: string, index: number, count: number, page: number): number | null {
  if (count === 0) return null;
  if (key === 'PageDown') return Math.min(count - 1, Math.max(0, index) + page);
  if (key === 'PageUp') return Math.max(0, index - page);
  return listKeyTarget(key, index, count);
}

/** The range to draw: the rows in view and, wherever it is, the cursor row. */
/**
 * After every render, the item at `next` (a `data-index` in the scroll box) takes the focus once:
 * a cursor moved by a key is drawn first, then focused.
 */
export function useFocusWhenDrawn(scrollRef: React.RefObject<HTMLElement | null>, next: React.MutableRefObject<number | null>) {
  useLayoutEffect(() => {
    const at = next.current;
    if (at === null) return;
    next.current = null;
    scrollRef.current?.querySelector<HTMLElement>(`[data-index="${at}"]`)?.focus({ preventScroll: true });
  });
}

export function rangeWith(cursor: number) {
  return (range: Range) => {
    const rows = defaultRangeExtractor(range);
    if (cursor < 0 || cursor >= range.count || rows.includes(cursor)) return rows;
    return [...rows, cursor].sort((a, b) => a - b);
  };
}

export function VirtualList<T>({ items, itemKey, label, rowHeight, renderItem, onOpen, selected = null, className, itemClassName, itemProps, isSelected, role = 'listbox', overscan = 8, fixedHeight = false, footer, isChecked, onToggle, header, headerHeight = 0, boxRef, rowKey, wrapRow, onNearEnd }: VirtualListProps<T>) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const head = header === undefined || header === null || header === false ? 0 : headerHeight;
  const setBox = useCallback(
    (el: HTMLDivElement | null) => {
      scrollRef.current = el;
      boxRef?.(el);
    },
    [boxRef],
  );
  const [cursorKey, setCursorKey] = useState<string | null>(null);
  const focusNext = useRef<number | null>(null);

  const indexOf = useCallback((key: string | null) => (key === null ? -1 : items.findIndex((i) => itemKey(i) === key)), [items, itemKey]);
  const cursorAt = indexOf(cursorKey);
  const selectedAt = cursorAt >= 0 ? -1 : indexOf(selected);
  const tabStop = cursorAt >= 0 ? cursorAt : selectedAt >= 0 ? selectedAt : items.length ? 0 : -1;

  // A new key function invalidates every row's measurement: one per list, not per render.
  const getItemKey = useCallback((i: number) => itemKey(items[i]), [items, itemKey]);
  const estimateSize = useCallback(() => rowHeight, [rowHeight]);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize,
    getItemKey,
    rangeExtractor: rangeWith(tabStop),
    overscan,
    paddingStart: head,
    scrollPaddingStart: head,
  });

  // A row opened from elsewhere (a link, a notification) is scrolled into view.
  useEffect(() => {
    if (selected === null) return;
    const at = indexOf(selected);
    if (at >= 0) virtualizer.scrollToIndex(at, { align: 'auto' });
    // Only when the open row changes, not on every new list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected]);

  // The cursor moved by a key: its row is drawn now; give it the focus.
  useFocusWhenDrawn(scrollRef, focusNext);

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    // Keys belong to the rows; a control inside a row keeps its own.
    const target = e.target as HTMLElement;
    const row = target.closest?.('[data-index]');
    if (!row || (target !== row && target.matches('input, textarea, select, button, [contenteditable="true"]'))) return;
    // A key acts on the focused row, the cursor's (even before a focus just given has been drawn).
    const focused = target === row ? Number(row.getAttribute('data-index')) : -1;
    const at = focused >= 0 && focused < items.length ? focused : tabStop;
    if (e.key === 'Enter' || e.key === ' ') {
      if (at < 0 || target !== row) return;
      e.preventDefault();
      if (e.key === ' ' && onToggle) onToggle(items[at]);
      else onOpen(items[at]);
      return;
    }
    const view = (scrollRef.current?.clientHeight ?? 0) - head;
    const own = rowKey && at >= 0 && target === row && !e.altKey && !e.ctrlKey && !e.metaKey ? rowKey(e.key, items[at], at) : null;
    const next = own ?? virtualKeyTarget(e.key, at, items.length, pageRows(view, rowHeight));
    if (next === null) return;
    e.preventDefault();
    focusNext.current = next;
    setCursorKey(itemKey(items[next]));
    virtualizer.scrollToIndex(next, { align: 'auto' });
  };

  let rows: { index: number; key: React.Key; start: number }[] = virtualizer.getVirtualItems();
  if (rows.length === 0 && items.length > 0) {
    // No view to measure yet (a workspace not shown, no layout): the first rows at their
    // estimated places, so the list is there the moment it is shown.
    const first = rangeWith(tabStop)({ startIndex: 0, endIndex: Math.min(items.length, UNMEASURED_ROWS) - 1, overscan: 0, count: items.length });
    rows = first.map((index) => ({ index, key: itemKey(items[index]), start: head + index * rowHeight }));
  }
  // The rows drawn near the end of what is loaded: the next page, once per new last row.
  const lastDrawn = rows.length ? rows[rows.length - 1].index : -1;
  const nearEndRef = useRef(onNearEnd);
  nearEndRef.current = onNearEnd;
  useEffect(() => {
    if (items.length > 0 && nearEnd(lastDrawn, items.length)) nearEndRef.current?.();
  }, [lastDrawn, items.length]);

  // With column heads the list is the box of the rows, beneath them; else the box that scrolls.
  const named = { role, 'aria-label': label };
  const list = (
    <div ref={setBox} className={['resource-list', 'virtual-list', className].filter(Boolean).join(' ')} {...(head ? {} : named)} onKeyDown={onKeyDown}>
      {head > 0 && (
        <div className="virtual-list__head" style={{ height: head, marginBottom: -head }}>
          {header}
        </div>
      )}
      <div className="virtual-list__space" style={{ height: virtualizer.getTotalSize() }} {...(head ? named : {})}>
        {rows.map((row) => {
          const item = items[row.index];
          const key = itemKey(item);
          const extra = itemProps?.(item) ?? {};
          const drawn = (
            <div
              {...extra}
              key={row.key}
              ref={fixedHeight ? undefined : virtualizer.measureElement}
              data-index={row.index}
              role={ROW_ROLE[role]}
              aria-selected={role === 'list' ? undefined : key === selected || !!isSelected?.(item)}
              aria-checked={isChecked && role !== 'list' ? isChecked(item) : undefined}
              aria-posinset={row.index + 1}
              aria-setsize={items.length}
              tabIndex={row.index === tabStop ? 0 : -1}
              className={itemClassName}
              style={fixedHeight ? { transform: `translateY(${row.start}px)`, height: rowHeight } : { transform: `translateY(${row.start}px)` }}
              onFocus={(e) => {
                if (e.target === e.currentTarget) setCursorKey(key);
                extra.onFocus?.(e);
              }}
              onClick={(e) => {
                extra.onClick?.(e);
                // A click in something a row opened in a portal (its menu) is not a click on the row.
                if (!e.defaultPrevented && e.currentTarget.contains(e.target as Node)) onOpen(item);
              }}
            >
              {renderItem(item, row.index)}
            </div>
          );
          return wrapRow ? <Fragment key={row.key}>{wrapRow(item, drawn)}</Fragment> : drawn;
        })}
      </div>
    </div>
  );
  if (footer === undefined || footer === null || footer === false) return list;
  return (
    <>
      {list}
      <div className="virtual-list__footer">{footer}</div>
    </>
  );
}
