import { useVirtualizer } from '@tanstack/react-virtual';
import { ArrowDown, ArrowUp, ArrowUpDown, Check, Columns3, Copy, Download, PanelRight } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import * as RC from '@radix-ui/react-context-menu';
import * as RD from '@radix-ui/react-dropdown-menu';
import { errorText } from '../../commands/errorText';
import { exportText } from '../../commands/textTransfer';
import { Button, IconButton } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import { formatInteger } from '../../lib/format';
import { commandShortcut } from '../../lib/shortcuts';
import { usePointerDrag } from '../../lib/usePointerDrag';
import { readSetting, writeSetting } from '../../lib/storage';
import { cellText, type Column, type SortDirection } from './column';
import { rectToJson, rectToTsv } from './copying';
import { csvFileName, toCsv } from './csv';
import { tableMessages as m } from './messages';
import { carrySelection, firstCell, isSingle, moveSelection, selectAll, selectionRect, type Selection } from './selection';
import { nextSort, sortRows } from './sorting';
import { ValueViewer, VIEWER_KEY } from './ValueViewer';
import { visibleLines } from '../../lib/visibleText';

export const ROW_HEIGHT = 26;
const MIN_WIDTH = 72;
const MAX_WIDTH = 1200;

export interface DataTableProps<R> {
  rows: readonly R[];
  columns: readonly Column<R>[];
  label: string;
  className?: string;
  onSort?: (columnId: string, direction?: SortDirection | null) => void;
  columnMenu?: (columnId: string) => ReactNode;
  onSelectRow?: (row: R | undefined, index: number) => void;
  selectedRow?: number;
  rowProps?: (row: R) => Record<string, unknown>;
  toolbarStart?: ReactNode;
  toolbarEnd?: ReactNode;
  exportName?: string;
  valueViewer?: boolean;
  csvExport?: boolean;
  /** The identity of a row: the selection follows it when the rows are refreshed. */
  rowKey?: (row: R) => unknown;
  /** A new value means a new query: the selection goes back to the first cell and the grid to the top. */
  resetKey?: unknown;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

export function DataTable<R>(props: DataTableProps<R>) {
  const { rows: givenRows, columns: allColumns, label, onSort, valueViewer = true, csvExport = true } = props;
  const [sort, setSort] = useState<{ id: string; dir: SortDirection } | null>(null);
  const [hidden, setHidden] = useState<Set<string>>(() => new Set());
  const [widths, setWidths] = useState<Record<string, number>>({});
  const [resized, setResized] = useState<Set<string>>(() => new Set());
  const [selection, setSelection] = useState<Selection>(firstCell);
  const [viewerOpen, setViewerOpen] = useState(() => valueViewer && readSetting(VIEWER_KEY) === '1');
  const [copied, setCopied] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);

  const columns = useMemo(() => allColumns.filter((c) => !hidden.has(c.id)), [allColumns, hidden]);
  const rows = useMemo(() => {
    if (onSort || !sort) return givenRows;
    const column = allColumns.find((c) => c.id === sort.id);
    return column ? sortRows(givenRows, column, sort.dir) : givenRows;
  }, [givenRows, allColumns, sort, onSort]);

  // Selection across row changes: a new query starts over at the first cell; a refresh of the
  // same query keeps the active row by its identity (or its position when rows have none).
  const previous = useRef({ rows, resetKey: props.resetKey });
  useEffect(() => {
    const before = previous.current;
    previous.current = { rows, resetKey: props.resetKey };
    if (before.rows === rows && before.resetKey === props.resetKey) return;
    if (before.resetKey !== props.resetKey) {
      setSelection(firstCell());
      scrollRef.current?.scrollTo({ top: 0 });
      return;
    }
    setSelection((s) => {
      if (props.rowKey) return carrySelection(s, before.rows, rows, props.rowKey).selection;
      const last = Math.max(0, rows.length - 1);
      return { active: { ...s.active, row: clamp(s.active.row, 0, last) }, anchor: { ...s.anchor, row: clamp(s.anchor.row, 0, last) } };
    });
  }, [rows, props.resetKey, props.rowKey]);

  const colCount = columns.length;
  const sel: Selection = useMemo(() => {
    const lastRow = Math.max(0, rows.length - 1);
    const lastCol = Math.max(0, colCount - 1);
    const fix = (c: { row: number; col: number }) => ({ row: clamp(c.row, 0, lastRow), col: clamp(c.col, 0, lastCol) });
    return { active: fix(selection.active), anchor: fix(selection.anchor) };
  }, [selection, rows.length, colCount]);
  const rect = selectionRect(sel);
  const single = isSingle(sel);

  const { onSelectRow } = props;
  useEffect(() => {
    onSelectRow?.(rows[sel.active.row], sel.active.row);
  }, [sel.active.row, rows, onSelectRow]);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 6,
  });

  const widthOf = (c: Column<R>) => widths[c.id] ?? c.width ?? 180;
  const template = columns.map((c) => (c.grow && !resized.has(c.id) ? `minmax(${widthOf(c)}px, 1fr)` : `${widthOf(c)}px`)).join(' ');

  const focusGrid = () => gridRef.current?.focus({ preventScroll: true });

  const scrollToRow = useCallback(
    (row: number) => {
      virtualizer.scrollToIndex(row, { align: 'auto' });
    },
    [virtualizer],
  );

  const flash = (text: string) => {
    setNote(text);
  };

  const copy = async (kind: 'text' | 'names' | 'json') => {
    if (!rows.length || !colCount) return;
    const text =
      kind === 'json' ? rectToJson(rows, columns, rect) : single && kind === 'text' ? cellText(columns[rect.left], rows[rect.top]) : rectToTsv(rows, columns, rect, kind === 'names');
    try {
      await writeClipboard(text);
      setCopied(true);
      setNote(null);
      setTimeout(() => setCopied(false), 1500);
    } catch {
      flash(m.copyFailed);
    }
  };

  const exportCsv = async () => {
    const name = csvFileName(props.exportName || label);
    try {
      // Null: the save dialog was cancelled and nothing was written.
      const saved = await exportText(name, toCsv(rows, columns), 'csv');
      flash(saved === null ? m.exportCancelled : m.exported(formatInteger(rows.length), name));
    } catch (error) {
      flash(errorText(error, m.exportFailed));
    }
  };

  const setViewer = (open: boolean) => {
    setViewerOpen(open);
    writeSetting(VIEWER_KEY, open ? '1' : '0');
  };

  const pageRows = () => Math.max(1, Math.floor((scrollRef.current?.clientHeight ?? ROW_HEIGHT * 10) / ROW_HEIGHT) - 1);

  const onKeyDown = (e: React.KeyboardEvent) => {
    const mod = e.metaKey || e.ctrlKey;
    if (mod && e.key.toLowerCase() === 'a') {
      e.preventDefault();
      setSelection(selectAll(rows.length, colCount));
      return;
    }
    if (mod && e.key.toLowerCase() === 'c') {
      e.preventDefault();
      void copy(e.shiftKey ? 'names' : 'text');
      return;
    }
    if (e.key === 'Enter' && valueViewer) {
      e.preventDefault();
      setViewer(true);
      return;
    }
    if (e.key === 'Escape' && !single) {
      e.preventDefault();
      setSelection({ active: sel.active, anchor: sel.active });
      return;
    }
    const next = moveSelection(sel, { key: e.key, shift: e.shiftKey, mod }, rows.length, colCount, pageRows() + 1);
    if (next) {
      e.preventDefault();
      setSelection(next);
      scrollToRow(next.active.row);
      scrollCellIntoView(next.active.col);
    }
  };

  const scrollCellIntoView = (col: number) => {
    const el = scrollRef.current;
    if (!el) return;
    let left = 0;
    for (let i = 0; i < col; i++) left += widthOf(columns[i]);
    const right = left + widthOf(columns[col]);
    if (left < el.scrollLeft) el.scrollLeft = left;
    else if (right > el.scrollLeft + el.clientWidth) el.scrollLeft = right - el.clientWidth;
  };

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

  const headerSort = (c: Column<R>, dir?: SortDirection | null) => {
    if (onSort) {
      if (dir === undefined) onSort(c.id);
      else onSort(c.id, dir);
      return;
    }
    const current = sort?.id === c.id ? sort.dir : null;
    const next = dir === undefined ? nextSort(current) : dir;
    setSort(next ? { id: c.id, dir: next } : null);
  };

  const sortable = (c: Column<R>) => (onSort ? c.sortable === true : c.sortable !== false);
  const directionOf = (c: Column<R>) => (onSort ? c.sortDirection ?? null : sort?.id === c.id ? sort.dir : null);

  // A column edge drags from the header cell's width at the start.
  const resizing = useRef<{ id: string; start: number } | null>(null);
  const dragEdge = usePointerDrag({
    onStart: (e) => {
      e.stopPropagation();
      const id = (e.currentTarget as HTMLElement).dataset.column ?? '';
      resizing.current = { id, start: (e.currentTarget.parentElement as HTMLElement).getBoundingClientRect().width };
    },
    onMove: ({ dx }) => {
      const r = resizing.current;
      if (!r) return;
      setWidths((w) => ({ ...w, [r.id]: clamp(r.start + dx, MIN_WIDTH, MAX_WIDTH) }));
      setResized((s) => (s.has(r.id) ? s : new Set(s).add(r.id)));
    },
  });

  const resizeKey = (e: React.KeyboardEvent, c: Column<R>) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    e.stopPropagation();
    setWidths((w) => ({ ...w, [c.id]: clamp(widthOf(c) + (e.key === 'ArrowRight' ? 16 : -16), MIN_WIDTH, MAX_WIDTH) }));
    setResized((r) => new Set(r).add(c.id));
  };

  const status = `${m.rows(formatInteger(rows.length), rows.length)}${!single ? m.selected(rect.bottom - rect.top + 1, rect.right - rect.left + 1) : ''}`;
  const visibleCount = allColumns.length - hidden.size;

  const cellMenu = (
    <RC.Portal>
      <RC.Content className="popover" aria-label={m.cellActions}>
        {valueViewer &&
          (single ? (
            <RC.Item className="menu-item" onSelect={() => setViewer(true)}>{m.openViewer}</RC.Item>
          ) : (
            <RC.Item className="menu-item" disabled>{m.viewerOneCell}</RC.Item>
          ))}
        <RC.Item className="menu-item" onSelect={() => void copy('text')}>{single ? m.copyValue : m.copyCellsMenu}</RC.Item>
        <RC.Item className="menu-item" onSelect={() => void copy('names')}>{m.copyWithNames}</RC.Item>
        <RC.Item className="menu-item" onSelect={() => void copy('json')}>{m.copyJson}</RC.Item>
        <RC.Item className="menu-item" onSelect={() => selectColumn(sel.active.col)}>{m.selectColumn}</RC.Item>
        {csvExport && <RC.Item className="menu-item" onSelect={() => void exportCsv()}>{m.exportCsvMenu}</RC.Item>}
      </RC.Content>
    </RC.Portal>
  );

  return (
    <div className={['data-table', props.className].filter(Boolean).join(' ')}>
      <div className="toolbar data-table__toolbar">
        {props.toolbarStart}
        <span className="data-table__status" role="status">{status}</span>
        <span className="spacer" />
        <RD.Root>
          <RD.Trigger asChild>
            <Button variant="ghost"><Columns3 size={13} aria-hidden />{m.columns}</Button>
          </RD.Trigger>
          <RD.Portal>
            <RD.Content className="popover" align="end" sideOffset={6} collisionPadding={8}>
              {allColumns.map((c) => (
                <RD.CheckboxItem
                  key={c.id}
                  className="menu-item"
                  checked={!hidden.has(c.id)}
                  disabled={!hidden.has(c.id) && visibleCount <= 1}
                  onSelect={(e) => e.preventDefault()}
                  onCheckedChange={(on) =>
                    setHidden((h) => {
                      const next = new Set(h);
                      if (on) next.delete(c.id);
                      else next.add(c.id);
                      return next;
                    })
                  }
                >
                  <span style={{ width: 14 }}><RD.ItemIndicator><Check size={13} /></RD.ItemIndicator></span>
                  {c.label}
                </RD.CheckboxItem>
              ))}
            </RD.Content>
          </RD.Portal>
        </RD.Root>
        <IconButton label={copied ? m.copied : single ? m.copyCell(commandShortcut('C')) : m.copyCells(commandShortcut('C'))} icon={copied ? <Check size={14} /> : <Copy size={14} />} onClick={() => void copy('text')} disabled={!rows.length} />
        {csvExport && <IconButton label={m.exportCsv} icon={<Download size={14} />} onClick={() => void exportCsv()} disabled={!rows.length} />}
        {valueViewer && (
          <IconButton label={viewerOpen ? m.hideViewer : m.showViewer} pressed={viewerOpen} icon={<PanelRight size={14} />} onClick={() => setViewer(!viewerOpen)} />
        )}
        {props.toolbarEnd}
      </div>
      <span className="sr-only" aria-live="polite">{copied ? m.copied : ''}</span>
      {note && (
        <div className="data-table__note" role="status">
          {note}
        </div>
      )}
      <div className="data-table__main">
        <RC.Root>
          <RC.Trigger asChild>
            <div
              ref={scrollRef}
              className="data-table__scroll"
              onPointerMove={onBodyPointerMove}
            >
              <div
                ref={gridRef}
                className="grid"
                role="grid"
                aria-label={label}
                aria-rowcount={rows.length + 1}
                aria-colcount={colCount}
                tabIndex={0}
                onKeyDown={onKeyDown}
                style={{ height: virtualizer.getTotalSize() + ROW_HEIGHT, minWidth: 'max-content' }}
              >
                <div className="grid__header" role="row" aria-rowindex={1} style={{ gridTemplateColumns: template }}>
                  {columns.map((c, ci) => {
                    const dir = directionOf(c);
                    return (
                      <div key={c.id} role="columnheader" aria-sort={dir === 'asc' ? 'ascending' : dir === 'desc' ? 'descending' : undefined} className="grid__th">
                        <button type="button" className="grid__th-label" title={c.dataType ? `${c.label} · ${c.dataType}` : c.label} onClick={(e) => selectColumn(ci, e.shiftKey)}>
                          <span>{c.label}</span>
                          {c.dataType && <small>{c.dataType}</small>}
                        </button>
                        {sortable(c) && (
                          <button type="button" className={`grid__sort ${dir ? 'grid__sort--on' : ''}`} aria-label={`Sort by ${c.label}`} onClick={() => headerSort(c)}>
                            {dir === 'asc' ? <ArrowUp size={12} /> : dir === 'desc' ? <ArrowDown size={12} /> : <ArrowUpDown size={12} />}
                          </button>
                        )}
                        <RD.Root>
                          <RD.Trigger asChild>
                            <button type="button" className="grid__th-menu" aria-label={m.columnMenu(c.label)}>⋯</button>
                          </RD.Trigger>
                          <RD.Portal>
                            <RD.Content className="popover" sideOffset={6} collisionPadding={8} aria-label={m.columnMenu(c.label)}>
                              <RD.Item className="menu-item" onSelect={() => selectColumn(ci)}>{m.selectColumn}</RD.Item>
                              {sortable(c) && (
                                <>
                                  <RD.Item className="menu-item" onSelect={() => headerSort(c, 'asc')}>{m.sortAsc}</RD.Item>
                                  <RD.Item className="menu-item" onSelect={() => headerSort(c, 'desc')}>{m.sortDesc}</RD.Item>
                                  <RD.Item className="menu-item" onSelect={() => headerSort(c, null)}>{m.clearSort}</RD.Item>
                                </>
                              )}
                              {props.columnMenu?.(c.id)}
                            </RD.Content>
                          </RD.Portal>
                        </RD.Root>
                        <div
                          className="grid__resize"
                          role="separator"
                          aria-orientation="vertical"
                          aria-label={m.resizeColumn(c.label)}
                          aria-valuenow={Math.round(widthOf(c))}
                          aria-valuemin={MIN_WIDTH}
                          aria-valuemax={MAX_WIDTH}
                          tabIndex={0}
                          data-column={c.id}
                          onPointerDown={dragEdge}
                          onKeyDown={(e) => resizeKey(e, c)}
                        />
                      </div>
                    );
                  })}
                </div>
                {rows.length === 0 ? (
                  <div className="grid__empty">{m.noRows}</div>
                ) : (
                  virtualizer.getVirtualItems().map((item) => {
                    const row = rows[item.index];
                    const extra = props.rowProps?.(row) ?? {};
                    const selectedRow = props.selectedRow === item.index;
                    return (
                      <div
                        key={item.key}
                        role="row"
                        aria-rowindex={item.index + 2}
                        aria-selected={selectedRow || undefined}
                        className={`grid__row ${item.index % 2 ? 'grid__row--odd' : ''} ${selectedRow ? 'grid__row--selected' : ''}`}
                        style={{ transform: `translateY(${item.start + ROW_HEIGHT}px)`, gridTemplateColumns: template }}
                        {...extra}
                      >
                        {columns.map((c, ci) => {
                          const inRect = item.index >= rect.top && item.index <= rect.bottom && ci >= rect.left && ci <= rect.right;
                          const active = item.index === sel.active.row && ci === sel.active.col;
                          const value = c.value(row);
                          return (
                            <div
                              key={c.id}
                              role="gridcell"
                              aria-selected={inRect || undefined}
                              aria-colindex={ci + 1}
                              data-active={active || undefined}
                              className={`grid__cell ${inRect ? 'grid__cell--in' : ''} ${active ? 'grid__cell--active' : ''}`}
                              onPointerDown={(e) => onCellPointerDown(e, item.index, ci)}
                              onPointerEnter={() => onCellPointerEnter(item.index, ci)}
                              onDoubleClick={() => valueViewer && setViewer(true)}
                            >
                              {c.render ? c.render(value, row) : value === null || value === undefined ? <span className="tone-muted">NULL</span> : visibleLines(cellText(c, row))}
                            </div>
                          );
                        })}
                      </div>
                    );
                  })
                )}
              </div>
            </div>
          </RC.Trigger>
          {cellMenu}
        </RC.Root>
        {valueViewer && viewerOpen && rows.length > 0 && (
          <ValueViewer rows={rows} columns={columns} rect={rect} onClose={() => setViewer(false)} onCopy={() => void copy('text')} />
        )}
      </div>
    </div>
  );
}
