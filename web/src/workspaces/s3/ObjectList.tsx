import { useVirtualizer } from '@tanstack/react-virtual';
import { File, FileText, Folder, Image as ImageIcon } from 'lucide-react';
import { Fragment, memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent, type MutableRefObject, type ReactNode } from 'react';
import { ContextMenu, EmptyState, focusLost, pageRows, rangeWith, type ContextEntry } from '../../kit';
import { formatDateTime, formatSize } from '../../lib/format';
import { visibleSegment, visibleText } from '../../lib/visibleText';
import { nearEnd } from './folderListing';
import { listKeyStep } from './listKeys';
import { m } from './messages';
import type { ListSort, S3Object, SortField } from './s3Model';
import { VisibleText } from '../../lib/VisibleText';

export function KindIcon({ o, size = 14 }: { o: S3Object; size?: number }) {
  if (o.isFolder) return <Folder size={size} aria-hidden />;
  if (o.type === 'image') return <ImageIcon size={size} aria-hidden />;
  if (o.type === 'text') return <FileText size={size} aria-hidden />;
  return <File size={size} aria-hidden />;
}

/** Trash keeps a deleted object for 30 days after its deletion (its modification time there). */
export const TRASH_DAYS = 30;
export function trashExpiry(lastModified: number): number | null {
  return lastModified > 0 ? lastModified + TRASH_DAYS * 86_400_000 : null;
}

/**
 * A row's height in CSS pixels (28 px cells and their 1 px rule). The style fixes it, so rows are
 * not measured: a measure taken while the workspace is away from view would move the list.
 */
export const ROW_HEIGHT = 29;
/** The header row above the rows (28 px and its rule), which stays on top as the list scrolls. */
const HEADER_HEIGHT = 29;
// Column widths: the name takes what is left, down to its minimum, so every column fits the
// list at a laptop's width before the list scrolls sideways.
const CHECK_WIDTH = 40;
const NAME_MIN_WIDTH = 160;
const PATH_WIDTH = 240;
const SIZE_WIDTH = 80;
const DATE_WIDTH = 176;
const TYPE_WIDTH = 80;
const DELETED_WIDTH = 128;

const SORTABLE: readonly [SortField, keyof typeof m.columns][] = [['size', 'size'], ['date', 'date'], ['type', 'type']];

/** What a row does, through the list's latest handlers: the same object for the list's life. */
interface RowActions {
  click: (e: MouseEvent, o: S3Object) => void;
  toggle: (o: S3Object) => void;
  open: (o: S3Object) => void;
  prefetch: (o: S3Object) => void;
  select: (o: S3Object) => void;
  focus: (o: S3Object) => void;
  menu: (o: S3Object) => readonly ContextEntry[];
  drag: ((o: S3Object, e: DragEvent) => void) | null;
}

/**
 * One row. It is drawn again only when what it shows changes (its object, tick, cut mark or
 * chip), not each time the workspace around it renders, as on every switch between workspaces;
 * its menu is built as it opens.
 */
const ObjectRow = memo(function ObjectRow({ o, index, stop, checked, cut, searching, trash, mark, draggable, actions }: {
  o: S3Object;
  index: number;
  /** The list's one Tab stop. */
  stop: boolean;
  checked: boolean;
  cut: boolean;
  searching: boolean;
  trash: boolean;
  mark: ReactNode;
  draggable: boolean;
  actions: RowActions;
}) {
  return (
    <ContextMenu entries={() => actions.menu(o)} label={o.name}>
      <tr
        data-index={index}
        aria-rowindex={index + 2}
        tabIndex={stop ? 0 : -1}
        onFocus={() => actions.focus(o)}
        className={['s3-list__row', o.isFolder && 's3-list__row--folder', cut && 's3-list__row--cut'].filter(Boolean).join(' ')}
        aria-selected={checked}
        data-key={o.key}
        onClick={(e) => actions.click(e, o)}
        onDoubleClick={() => actions.open(o)}
        onContextMenu={() => actions.select(o)}
        onMouseEnter={() => o.isFolder && actions.prefetch(o)}
        draggable={draggable}
        onDragStart={(e) => actions.drag?.(o, e)}
      >
        <td onClick={(e) => e.stopPropagation()}>
          <input type="checkbox" tabIndex={-1} aria-label={m.selectRow(visibleSegment(o.name))} checked={checked} onChange={() => actions.toggle(o)} />
        </td>
        <td>
          <button
            type="button"
            className="s3-list__name"
            tabIndex={-1}
            onClick={(e) => {
              e.stopPropagation();
              actions.open(o);
            }}
          >
            <KindIcon o={o} />
            <span><VisibleText text={o.name} segment /></span>
          </button>
          {mark}
        </td>
        {searching && <td className="s3-list__path" title={visibleText(o.key)}><VisibleText text={o.key} /></td>}
        <td>{formatSize(o.size)}</td>
        <td>{formatDateTime(o.lastModified || null)}</td>
        <td>{o.isFolder ? m.prefixType : o.type}</td>
        {trash && <td className="s3-list__expiry">{formatDateTime(trashExpiry(o.lastModified))}</td>}
      </tr>
    </ContextMenu>
  );
});

/**
 * The rows of the current folder or search: selection, opening, sorting and the row menus. Only
 * the rows in view (and a few beyond) are in the page; `onNearEnd` is called when the rows in
 * view come near the end of those loaded, so the next page of a long folder can be fetched.
 */
export function ObjectList({ objects, searching, trash, sort, onSort, selected, cut, onSelect, onSelectAll, onOpen, onParent, refocus, focusKey, onPrefetch, menuFor, markFor, onDragItems, onNearEnd }: {
  objects: readonly S3Object[];
  searching: boolean;
  trash: boolean;
  sort: ListSort;
  onSort: (field: SortField) => void;
  selected: ReadonlySet<string>;
  /** Keys on the page clipboard to be moved: shown dimmed. */
  cut?: ReadonlySet<string>;
  onSelect: (keys: Set<string>) => void;
  /** The header check box: every row of the folder, also those not loaded yet. */
  onSelectAll?: () => void;
  onOpen: (o: S3Object) => void;
  /** Backspace or Alt+Up on a row: the folder above (or out of a search). */
  onParent?: () => void;
  /** The rows a key left (a folder entered or left): the next rows take the focus as they are drawn. */
  refocus?: MutableRefObject<readonly S3Object[] | null>;
  /**
   * The key of a row to scroll to and focus once the list has rows (the file a viewer showed, as
   * the list comes back when it closes); the list's Tab stop when that row is gone.
   */
  focusKey?: MutableRefObject<string | null>;
  onPrefetch: (o: S3Object) => void;
  menuFor: (o: S3Object) => ContextEntry[];
  /** What follows a row's name (the event mapping chip). */
  markFor?: (o: S3Object) => ReactNode;
  /** A drag of rows starts: the rows it carries. */
  onDragItems?: (o: S3Object, e: DragEvent) => void;
  onNearEnd?: () => void;
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  // The keyboard's cursor (the row with the focus) and the anchor Shift extends from, by key.
  const [cursorKey, setCursorKey] = useState<string | null>(null);
  const anchorKey = useRef<string | null>(null);
  const focusNext = useRef<number | null>(null);
  // The row `focusKey` named, until it is drawn and focused.
  const returning = useRef<number | null>(null);
  const cursorAt = cursorKey === null ? -1 : objects.findIndex((o) => o.key === cursorKey);
  const firstSelected = cursorAt >= 0 || selected.size === 0 ? -1 : objects.findIndex((o) => selected.has(o.key));
  const tabStop = cursorAt >= 0 ? cursorAt : firstSelected >= 0 ? firstSelected : objects.length ? 0 : -1;
  const virtualizer = useVirtualizer({
    count: objects.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (i) => objects[i]?.key ?? i,
    // The row with the Tab stop is always drawn, so the focus never falls out of the list.
    rangeExtractor: rangeWith(tabStop),
    // The rows start below the header, and a row scrolled up to stays clear of it.
    paddingStart: HEADER_HEIGHT,
    scrollPaddingStart: HEADER_HEIGHT,
    overscan: 12,
  });
  const items = virtualizer.getVirtualItems();
  const lastShown = items.length ? items[items.length - 1].index : -1;
  const nearEndRef = useRef(onNearEnd);
  nearEndRef.current = onNearEnd;
  useEffect(() => {
    if (objects.length > 0 && lastShown >= 0 && nearEnd(lastShown, objects.length)) nearEndRef.current?.();
  }, [lastShown, objects.length]);

  // The rows reach the latest selection and handlers through one object that never changes.
  const latest = useRef({ selected, onSelect, onOpen, onPrefetch, menuFor, onDragItems });
  latest.current = { selected, onSelect, onOpen, onPrefetch, menuFor, onDragItems };

  // The cursor's row went from the list (renamed, moved or deleted) and the focus with it: the
  // row with the Tab stop takes the focus, so that it does not fall to the page.
  const cursorShown = useRef(false);
  useLayoutEffect(() => {
    const shown = cursorAt >= 0;
    if (cursorShown.current && !shown && tabStop >= 0 && focusLost()) focusNext.current = tabStop;
    cursorShown.current = shown;
  });

  // A key moved the cursor: its row is drawn now (the virtualizer scrolled to it); focus it. A
  // folder entered by key: its first row.
  useLayoutEffect(() => {
    if (refocus?.current && refocus.current !== objects && objects.length > 0) {
      refocus.current = null;
      focusNext.current = tabStop;
    }
    if (focusKey?.current && objects.length > 0) {
      // The row becomes the cursor, which is always drawn: it takes the focus once it is (a list
      // that has just come back draws its rows once it has measured its box).
      const at = objects.findIndex((o) => o.key === focusKey.current);
      focusKey.current = null;
      if (at >= 0 && at !== tabStop) setCursorKey(objects[at].key);
      returning.current = at >= 0 ? at : tabStop;
      virtualizer.scrollToIndex(returning.current, { align: 'center' });
    }
    if (returning.current !== null) {
      const row = scrollRef.current?.querySelector<HTMLElement>(`tr[data-index="${returning.current}"]`);
      // Something else took the focus meanwhile: it keeps it.
      if (!focusLost()) returning.current = null;
      else if (row) {
        returning.current = null;
        row.focus({ preventScroll: true });
      }
    }
    const at = focusNext.current;
    if (at === null) return;
    focusNext.current = null;
    scrollRef.current?.querySelector<HTMLElement>(`tr[data-index="${at}"]`)?.focus({ preventScroll: true });
  });
  const actions = useMemo<RowActions>(() => ({
    click: (e, o) => {
      const { selected: current, onSelect: pick } = latest.current;
      const next = new Set(e.ctrlKey || e.metaKey ? current : []);
      if ((e.ctrlKey || e.metaKey) && next.has(o.key)) next.delete(o.key);
      else next.add(o.key);
      pick(next);
    },
    toggle: (o) => {
      const next = new Set(latest.current.selected);
      if (next.has(o.key)) next.delete(o.key);
      else next.add(o.key);
      latest.current.onSelect(next);
    },
    open: (o) => latest.current.onOpen(o),
    prefetch: (o) => latest.current.onPrefetch(o),
    select: (o) => {
      if (!latest.current.selected.has(o.key)) latest.current.onSelect(new Set([o.key]));
    },
    focus: (o) => {
      setCursorKey(o.key);
      if (o.isFolder) latest.current.onPrefetch(o);
    },
    menu: (o) => latest.current.menuFor(o),
    drag: (o, e) => latest.current.onDragItems?.(o, e),
  }), []);

  const onKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    const row = e.target as HTMLElement;
    if (!row.matches?.('tr[data-index]') || tabStop < 0) return;
    const step = listKeyStep(
      { key: e.key, shift: e.shiftKey, alt: e.altKey, mod: e.ctrlKey || e.metaKey },
      objects.map((o) => o.key),
      { cursor: tabStop, anchor: anchorKey.current, selected },
      pageRows(scrollRef.current?.clientHeight ?? 0, ROW_HEIGHT) - 1,
    );
    if (!step) return;
    e.preventDefault();
    if (step.kind === 'open') {
      if (refocus && objects[tabStop].isFolder) refocus.current = objects;
      onOpen(objects[tabStop]);
    } else if (step.kind === 'parent') {
      if (!onParent) return;
      if (refocus) refocus.current = objects;
      onParent();
    }
    else {
      if (step.selection) onSelect(step.selection);
      anchorKey.current = step.anchor;
      if (step.cursor !== tabStop) {
        focusNext.current = step.cursor;
        setCursorKey(objects[step.cursor].key);
        virtualizer.scrollToIndex(step.cursor, { align: 'auto' });
      }
    }
  };

  if (objects.length === 0) return <EmptyState title={m.emptyFolder} description={m.emptyFolderBody} />;
  const all = objects.length > 0 && objects.every((o) => selected.has(o.key));
  const header = (field: SortField, label: string) => (
    <th key={field} aria-sort={sort.field === field ? (sort.order === 'asc' ? 'ascending' : 'descending') : 'none'}>
      <button type="button" className="s3-list__sort" onClick={() => onSort(field)}>{label}</button>
    </th>
  );
  const bottom = items.length ? virtualizer.getTotalSize() - items[items.length - 1].end : 0;
  const columns = 5 + (searching ? 1 : 0) + (trash ? 1 : 0);
  return (
    <div className="s3-list__scroll" ref={scrollRef}>
      <table className="s3-list__table" role="grid" aria-multiselectable aria-label={m.list} aria-rowcount={objects.length + 1} onKeyDown={onKeyDown} style={{ minWidth: CHECK_WIDTH + NAME_MIN_WIDTH + SIZE_WIDTH + DATE_WIDTH + TYPE_WIDTH + (searching ? PATH_WIDTH : 0) + (trash ? DELETED_WIDTH : 0) }}>
        <colgroup>
          <col style={{ width: CHECK_WIDTH }} />
          <col />
          {searching && <col style={{ width: PATH_WIDTH }} />}
          <col style={{ width: SIZE_WIDTH }} />
          <col style={{ width: DATE_WIDTH }} />
          <col style={{ width: TYPE_WIDTH }} />
          {trash && <col style={{ width: DELETED_WIDTH }} />}
        </colgroup>
        <thead>
          <tr>
            <th>
              <input type="checkbox" aria-label={m.selectAllRows} checked={all} onChange={() => (all ? onSelect(new Set()) : onSelectAll ? onSelectAll() : onSelect(new Set(objects.map((o) => o.key))))} />
            </th>
            {header('name', m.columns.name)}
            {searching && <th>{m.columns.path}</th>}
            {SORTABLE.map(([field, col]) => header(field, field === 'date' && trash ? m.columns.dateDeleted : m.columns[col]))}
            {trash && <th>{m.columns.expiry}</th>}
          </tr>
        </thead>
        <tbody>
          {items.map((item, i) => {
            const o = objects[item.index];
            // The space of the rows not drawn before this one: above the first, and between the
            // rows in view and the cursor's row when that is far from them.
            const gap = item.start - (i === 0 ? HEADER_HEIGHT : items[i - 1].end);
            return (
              <Fragment key={o.key}>
                {gap > 0 && (
                  <tr key="gap" className="s3-list__spacer" aria-hidden style={{ height: gap }}>
                    <td colSpan={columns} />
                  </tr>
                )}
                <ObjectRow
                  key="row"
                  o={o}
                  index={item.index}
                  stop={item.index === tabStop}
                  checked={selected.has(o.key)}
                  cut={!!cut?.has(o.key)}
                  searching={searching}
                  trash={trash}
                  mark={markFor?.(o) ?? null}
                  draggable={!!onDragItems}
                  actions={actions}
                />
              </Fragment>
            );
          })}
          {bottom > 0 && (
            <tr className="s3-list__spacer" aria-hidden style={{ height: bottom }}>
              <td colSpan={columns} />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}
