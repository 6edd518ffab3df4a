import type { ReactNode } from 'react';
import { VirtualList, type VirtualListProps } from './VirtualList';

// A VirtualList laid out as a table: a row of column heads over rows of cells, heads and cells
// placed by one grid template (`--columns`, set by the list's class), so that a column keeps its
// width from row to row. Only the rows in view are drawn; the list is one Tab stop with the
// VirtualList's keys. The heads stay in view as the rows scroll under them, and scroll sideways
// with them where the list is wider than its box (`--columns-min-width`).

export interface ListColumn<T> {
  /** The column's name, unique among the columns. */
  label: string;
  /** What the head shows, when more than the name (a sort button). */
  head?: ReactNode;
  cell: (item: T, index: number) => ReactNode;
  /** The cell's class: mono, a tone, wrapping. */
  className?: string | ((item: T) => string | undefined);
  /** The whole text behind a cell that shows less of it. */
  title?: (item: T) => string | undefined;
}

export interface ColumnListProps<T> extends Omit<VirtualListProps<T>, 'renderItem' | 'header' | 'onOpen'> {
  columns: readonly ListColumn<T>[];
  /** A row opens something: a click, Enter or Space on it. Rows that open nothing leave it out. */
  onOpen?: (item: T) => void;
}

const nothing = () => undefined;

export function ColumnList<T>({ columns, className, itemClassName, onOpen = nothing, headerHeight, rowHeight, ...list }: ColumnListProps<T>) {
  return (
    <VirtualList
      {...list}
      rowHeight={rowHeight}
      onOpen={onOpen}
      className={['column-list', className].filter(Boolean).join(' ')}
      itemClassName={['column-list__row', itemClassName].filter(Boolean).join(' ')}
      headerHeight={headerHeight ?? rowHeight}
      header={columns.map((c) => (
        <div key={c.label} className="column-list__th">
          {c.head ?? c.label}
        </div>
      ))}
      renderItem={(item, index) =>
        columns.map((c) => (
          <div key={c.label} className={['column-list__cell', typeof c.className === 'function' ? c.className(item) : c.className].filter(Boolean).join(' ')} title={c.title?.(item)}>
            {c.cell(item, index)}
          </div>
        ))
      }
    />
  );
}
