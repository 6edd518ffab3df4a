import { useVirtualizer } from '@tanstack/react-virtual';
import { Check, Copy, Download, PanelRight } from 'lucide-react';
import { useCallback, useRef, useState, type ReactNode } from 'react';
import * as RC from '@radix-ui/react-context-menu';
import { IconButton } from '../../kit';
import { formatInteger } from '../../lib/format';
import { commandShortcut } from '../../lib/shortcuts';
import { readSetting, writeSetting } from '../../lib/storage';
import { type Column, type SortDirection } from './column';
import { GridHeader } from './GridHeader';
import { GridRows } from './GridRows';
import { tableMessages as m } from './messages';
import { moveSelection, selectAll } from './selection';
import { CellMenu, ColumnsMenu } from './TableMenus';
import { useColumnLayout, ROW_HEIGHT } from './useColumnLayout';
import { useCopyAndExport } from './useCopyAndExport';
import { useGridSelection } from './useGridSelection';
import { useTableSort } from './useTableSort';
import { ValueViewer, VIEWER_KEY } from './ValueViewer';

// The table of the kit: a composition of its column layout, its sort, its cell selection and
// what it copies and exports; the keys of the grid are handled here, where those meet.

export { ROW_HEIGHT };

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

export function DataTable<R>(props: DataTableProps<R>) {
  const { rows: givenRows, columns: allColumns, label, onSort, valueViewer = true, csvExport = true } = props;
  const [viewerOpen, setViewerOpen] = useState(() => valueViewer && readSetting(VIEWER_KEY) === '1');
  const scrollRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);

  const layout = useColumnLayout(allColumns);
  const { columns, widthOf, template } = layout;
  const { rows, headerSort, sortable, directionOf } = useTableSort(givenRows, allColumns, onSort);
  const colCount = columns.length;

  const focusGrid = () => gridRef.current?.focus({ preventScroll: true });
  const { sel, rect, single, setSelection, onCellPointerDown, onCellPointerEnter, onBodyPointerMove, selectColumn } = useGridSelection({
    rows,
    colCount,
    resetKey: props.resetKey,
    rowKey: props.rowKey,
    onSelectRow: props.onSelectRow,
    scrollRef,
    focusGrid,
  });

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 6,
  });

  const scrollToRow = useCallback(
    (row: number) => {
      virtualizer.scrollToIndex(row, { align: 'auto' });
    },
    [virtualizer],
  );

  const { copied, note, copy, exportCsv } = useCopyAndExport({ rows, columns, rect, single, fileName: props.exportName || label });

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

  const status = `${m.rows(formatInteger(rows.length), rows.length)}${!single ? m.selected(rect.bottom - rect.top + 1, rect.right - rect.left + 1) : ''}`;

  return (
    <div className={['data-table', props.className].filter(Boolean).join(' ')}>
      <div className="toolbar data-table__toolbar">
        {props.toolbarStart}
        <span className="data-table__status" role="status">{status}</span>
        <span className="spacer" />
        <ColumnsMenu columns={allColumns} hidden={layout.hidden} visibleCount={layout.visibleCount} onShow={layout.showColumn} />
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
                <GridHeader
                  columns={columns}
                  template={template}
                  widthOf={widthOf}
                  sortable={sortable}
                  directionOf={directionOf}
                  onSort={headerSort}
                  onSelectColumn={selectColumn}
                  columnMenu={props.columnMenu}
                  onEdgePointerDown={layout.dragEdge}
                  onEdgeKeyDown={layout.resizeKey}
                />
                {rows.length === 0 ? (
                  <div className="grid__empty">{m.noRows}</div>
                ) : (
                  <GridRows
                    rows={rows}
                    items={virtualizer.getVirtualItems()}
                    columns={columns}
                    template={template}
                    rect={rect}
                    active={sel.active}
                    selectedRow={props.selectedRow}
                    rowProps={props.rowProps}
                    onCellPointerDown={onCellPointerDown}
                    onCellPointerEnter={onCellPointerEnter}
                    onCellDoubleClick={() => valueViewer && setViewer(true)}
                  />
                )}
              </div>
            </div>
          </RC.Trigger>
          <CellMenu
            single={single}
            valueViewer={valueViewer}
            csvExport={csvExport}
            onViewer={() => setViewer(true)}
            onCopy={(kind) => void copy(kind)}
            onSelectColumn={() => selectColumn(sel.active.col)}
            onExport={() => void exportCsv()}
          />
        </RC.Root>
        {valueViewer && viewerOpen && rows.length > 0 && (
          <ValueViewer rows={rows} columns={columns} rect={rect} onClose={() => setViewer(false)} onCopy={() => void copy('text')} />
        )}
      </div>
    </div>
  );
}
