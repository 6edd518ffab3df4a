import { ArrowDown, ArrowUp, ArrowUpDown } from 'lucide-react';
import type { ReactNode } from 'react';
import * as RD from '@radix-ui/react-dropdown-menu';
import type { Column, SortDirection } from './column';
import { tableMessages as m } from './messages';
import { MAX_WIDTH, MIN_WIDTH } from './useColumnLayout';

// The grid's header row: per column its label (a click selects the column), its sort button,
// its menu and the edge that resizes it by pointer or by the arrow keys.

interface GridHeaderProps<R> {
  columns: readonly Column<R>[];
  template: string;
  widthOf: (c: Column<R>) => number;
  sortable: (c: Column<R>) => boolean;
  directionOf: (c: Column<R>) => SortDirection | null;
  onSort: (c: Column<R>, dir?: SortDirection | null) => void;
  onSelectColumn: (col: number, extend?: boolean) => void;
  columnMenu?: (columnId: string) => ReactNode;
  onEdgePointerDown: (e: React.PointerEvent) => void;
  onEdgeKeyDown: (e: React.KeyboardEvent, c: Column<R>) => void;
}

export function GridHeader<R>({ columns, template, widthOf, sortable, directionOf, onSort, onSelectColumn, columnMenu, onEdgePointerDown, onEdgeKeyDown }: GridHeaderProps<R>) {
  return (
    <div className="grid__header" role="row" aria-rowindex={1} style={{ gridTemplateColumns: template }}>
      {columns.map((c, ci) => {
        const dir = directionOf(c);
        return (
          <div key={c.id} role="columnheader" aria-sort={dir === 'asc' ? 'ascending' : dir === 'desc' ? 'descending' : undefined} className="grid__th">
            <button type="button" className="grid__th-label" title={c.dataType ? `${c.label} · ${c.dataType}` : c.label} onClick={(e) => onSelectColumn(ci, e.shiftKey)}>
              <span>{c.label}</span>
              {c.dataType && <small>{c.dataType}</small>}
            </button>
            {sortable(c) && (
              <button type="button" className={`grid__sort ${dir ? 'grid__sort--on' : ''}`} aria-label={`Sort by ${c.label}`} onClick={() => onSort(c)}>
                {dir === 'asc' ? <ArrowUp size={12} /> : dir === 'desc' ? <ArrowDown size={12} /> : <ArrowUpDown size={12} />}
              </button>
            )}
            <RD.Root>
              <RD.Trigger asChild>
                <button type="button" className="grid__th-menu" aria-label={m.columnMenu(c.label)}>⋯</button>
              </RD.Trigger>
              <RD.Portal>
                <RD.Content className="popover" sideOffset={6} collisionPadding={8} aria-label={m.columnMenu(c.label)}>
                  <RD.Item className="menu-item" onSelect={() => onSelectColumn(ci)}>{m.selectColumn}</RD.Item>
                  {sortable(c) && (
                    <>
                      <RD.Item className="menu-item" onSelect={() => onSort(c, 'asc')}>{m.sortAsc}</RD.Item>
                      <RD.Item className="menu-item" onSelect={() => onSort(c, 'desc')}>{m.sortDesc}</RD.Item>
                      <RD.Item className="menu-item" onSelect={() => onSort(c, null)}>{m.clearSort}</RD.Item>
                    </>
                  )}
                  {columnMenu?.(c.id)}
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
              onPointerDown={onEdgePointerDown}
              onKeyDown={(e) => onEdgeKeyDown(e, c)}
            />
          </div>
        );
      })}
    </div>
  );
}
