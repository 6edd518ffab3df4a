import type { ReactNode } from 'react';

export interface Column<R> {
  id: string;
  label: string;
  value: (row: R) => unknown;
  sortValue?: (row: R) => unknown;
  render?: (value: unknown, row: R) => ReactNode;
  fullValue?: (value: unknown, row: R) => string;
  width?: number;
  grow?: boolean;
  dataType?: string;
  sortable?: boolean;
  sortDirection?: 'asc' | 'desc' | null;
}

export type SortDirection = 'asc' | 'desc';

/** The cell text used for copying, exporting and the value viewer. */
export function cellText<R>(column: Column<R>, row: R): string {
  const value = column.value(row);
  if (column.fullValue) return column.fullValue(value, row);
  return defaultCellText(value);
}

export function defaultCellText(value: unknown): string {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'bigint') return value.toString();
  if (value instanceof Date) return value.toISOString();
  if (typeof value === 'object') return JSON.stringify(value, bigintReplacer, 2);
  return String(value);
}

export function bigintReplacer(_key: string, value: unknown): unknown {
  return typeof value === 'bigint' ? value.toString() : value;
}
