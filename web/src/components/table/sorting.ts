import type { Column, SortDirection } from './column';

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function isEmpty(v: unknown): boolean {
  return v === null || v === undefined || v === '';
}

function asText(v: unknown): string {
  if (typeof v === 'object') return JSON.stringify(v, (_k, x) => (typeof x === 'bigint' ? x.toString() : x)) ?? '';
  return String(v);
}

/** Compares two non-empty values: dates by time, numbers and big integers numerically, false first. */
export function compareValues(a: unknown, b: unknown): number {
  if (a instanceof Date && b instanceof Date) return a.getTime() - b.getTime();
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  if (typeof a === 'bigint' && typeof b === 'bigint') return a < b ? -1 : a > b ? 1 : 0;
  if (typeof a === 'boolean' && typeof b === 'boolean') return Number(a) - Number(b);
  return collator.compare(asText(a), asText(b));
}

/** A stable sort in which empty values go last in both directions. */
export function sortRows<R>(rows: readonly R[], column: Column<R>, direction: SortDirection): R[] {
  const read = column.sortValue ?? column.value;
  const keyed = rows.map((row, index) => ({ row, index, v: read(row) }));
  const sign = direction === 'asc' ? 1 : -1;
  keyed.sort((x, y) => {
    const ex = isEmpty(x.v);
    const ey = isEmpty(y.v);
    if (ex || ey) return ex === ey ? x.index - y.index : ex ? 1 : -1;
    return sign * compareValues(x.v, y.v) || x.index - y.index;
  });
  return keyed.map((k) => k.row);
}

/** The sort button's cycle: ascending, descending, none. */
export function nextSort(current: SortDirection | null): SortDirection | null {
  return current === null ? 'asc' : current === 'asc' ? 'desc' : null;
}
