import { useMemo, useState } from 'react';
import type { Column, SortDirection } from './column';
import { nextSort, sortRows } from './sorting';

// The order of the rows. A table given onSort leaves sorting to its owner (a query's ORDER BY,
// a server's page) and only reports the header clicks; otherwise it sorts the rows it was given.

export function useTableSort<R>(givenRows: readonly R[], allColumns: readonly Column<R>[], onSort?: (columnId: string, direction?: SortDirection | null) => void) {
  const [sort, setSort] = useState<{ id: string; dir: SortDirection } | null>(null);

  const rows = useMemo(() => {
    if (onSort || !sort) return givenRows;
    const column = allColumns.find((c) => c.id === sort.id);
    return column ? sortRows(givenRows, column, sort.dir) : givenRows;
  }, [givenRows, allColumns, sort, onSort]);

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

  return { rows, headerSort, sortable, directionOf };
}
