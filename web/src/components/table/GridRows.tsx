import type { VirtualItem } from '@tanstack/react-virtual';
import { visibleLines } from '../../lib/visibleText';
import { cellText, type Column } from './column';
import type { Rect } from './copying';
import type { Cell } from './selection';
import { ROW_HEIGHT } from './useColumnLayout';

// The rows the virtualizer has in view, each placed below the header by its offset. A cell
// shows its column's rendering, NULL for a missing value, or its text with the invisible
// characters made visible.

interface GridRowsProps<R> {
  rows: readonly R[];
  items: readonly VirtualItem[];
  columns: readonly Column<R>[];
  template: string;
  rect: Rect;
  active: Cell;
  selectedRow?: number;
  rowProps?: (row: R) => Record<string, unknown>;
  onCellPointerDown: (e: React.PointerEvent, row: number, col: number) => void;
  onCellPointerEnter: (row: number, col: number) => void;
  onCellDoubleClick: () => void;
}

export function GridRows<R>({ rows, items, columns, template, rect, active, selectedRow, rowProps, onCellPointerDown, onCellPointerEnter, onCellDoubleClick }: GridRowsProps<R>) {
  return (
    <>
      {items.map((item) => {
        const row = rows[item.index];
        const extra = rowProps?.(row) ?? {};
        const isSelectedRow = selectedRow === item.index;
        return (
          <div
            key={item.key}
            role="row"
            aria-rowindex={item.index + 2}
            aria-selected={isSelectedRow || undefined}
            className={`grid__row ${item.index % 2 ? 'grid__row--odd' : ''} ${isSelectedRow ? 'grid__row--selected' : ''}`}
            style={{ transform: `translateY(${item.start + ROW_HEIGHT}px)`, gridTemplateColumns: template }}
            {...extra}
          >
            {columns.map((c, ci) => {
              const inRect = item.index >= rect.top && item.index <= rect.bottom && ci >= rect.left && ci <= rect.right;
              const isActive = item.index === active.row && ci === active.col;
              const value = c.value(row);
              return (
                <div
                  key={c.id}
                  role="gridcell"
                  aria-selected={inRect || undefined}
                  aria-colindex={ci + 1}
                  data-active={isActive || undefined}
                  className={`grid__cell ${inRect ? 'grid__cell--in' : ''} ${isActive ? 'grid__cell--active' : ''}`}
                  onPointerDown={(e) => onCellPointerDown(e, item.index, ci)}
                  onPointerEnter={() => onCellPointerEnter(item.index, ci)}
                  onDoubleClick={onCellDoubleClick}
                >
                  {c.render ? c.render(value, row) : value === null || value === undefined ? <span className="tone-muted">NULL</span> : visibleLines(cellText(c, row))}
                </div>
              );
            })}
          </div>
        );
      })}
    </>
  );
}
