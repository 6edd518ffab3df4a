import { formatBytes } from '../lib/format';
import { ACTION_LABELS } from './messages';

export interface ActivityEntry {
  id: number;
  timestamp: string;
  connection_id?: string | null;
  provider?: string | null;
  bucket_name?: string | null;
  action_type: string;
  object_path_before?: string | null;
  object_path_after?: string | null;
  status: string;
  error_message?: string | null;
  file_size?: number | null;
}

export interface ActivityFilters {
  connection_id?: string;
  action_type?: string;
  status?: string;
  bucket?: string;
  search?: string;
}

export const PAGE_SIZE = 100;

const labels = new Map(ACTION_LABELS);

export function actionLabel(action: string): string {
  return (action && labels.get(action)) || action.replace(/_/g, ' ');
}

export function pathText(e: ActivityEntry): string {
  const before = e.object_path_before ?? '';
  const after = e.object_path_after ?? '';
  if (after && before && after !== before) return `${before} → ${after}`;
  return before || after;
}

/** The Size cell: the short byte format, or nothing for an entry that carries no size. */
export function sizeText(e: ActivityEntry): string {
  return typeof e.file_size === 'number' ? formatBytes(e.file_size) : '';
}

export function statusText(e: ActivityEntry): string {
  if (e.status === 'success') return 'Success';
  if (e.status === 'unknown') return `Outcome unknown: ${e.error_message ?? ''}`;
  return e.error_message ? `Failed: ${e.error_message}` : 'Failed';
}

/** The query's filter object: only the restrictions that are set. */
export function queryFilters(f: ActivityFilters): ActivityFilters {
  const out: ActivityFilters = {};
  for (const key of ['connection_id', 'action_type', 'status', 'bucket', 'search'] as const) {
    const value = f[key]?.trim();
    if (value) out[key] = value;
  }
  return out;
}

export interface PagingState {
  page: number;
  filters: ActivityFilters;
  scope: string;
}

export type PagingAction =
  | { type: 'filters'; filters: ActivityFilters }
  | { type: 'scope'; scope: string }
  | { type: 'page'; page: number };

/** Any change of scope, filters or search goes back to the first page. */
export function pagingReducer(state: PagingState, action: PagingAction): PagingState {
  switch (action.type) {
    case 'filters':
      return { ...state, filters: action.filters, page: 0 };
    case 'scope':
      return { ...state, scope: action.scope, page: 0 };
    case 'page':
      return { ...state, page: Math.max(0, action.page) };
  }
}

export function pagingControls(page: number, rowCount: number) {
  return {
    shown: page > 0 || rowCount >= PAGE_SIZE,
    previousDisabled: page === 0,
    nextDisabled: rowCount < PAGE_SIZE,
  };
}

export function exportFileName(format: 'csv' | 'json', now: Date): string {
  return `activity-log-${now.toISOString().slice(0, 10)}.${format}`;
}
