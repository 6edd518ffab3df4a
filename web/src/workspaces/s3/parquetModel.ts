// The Parquet view's rules: operators by column type, drafts checked into filters, cell texts and
// the JSON columns that expanding and collapsing add and remove.

export type FilterOperator = 'eq' | 'ne' | 'lt' | 'lte' | 'gt' | 'gte' | 'contains' | 'startsWith' | 'isNull' | 'isNotNull';

export interface ParquetColumn {
  name: string;
  dataType: string;
  queryable: boolean;
  jsonSource?: string;
  jsonPath?: string[];
}

export interface ParquetFilter {
  column: string;
  operator: FilterOperator;
  value?: string | boolean;
}

export interface JsonField {
  source: string;
  path: string[];
  dataType: string;
}

export interface ParquetQuery {
  page: number;
  pageSize: number;
  sort?: { column: string; direction: 'asc' | 'desc' };
  jsonFields: JsonField[];
  filters: ParquetFilter[];
  /** The file's columns the table shows; absent: all of them. */
  shownColumns?: string[];
}

export interface ParquetPage {
  columns: ParquetColumn[];
  rows: Record<string, unknown>[];
  page: number;
  pageSize: number;
  totalRows: number;
  totalPages: number;
}

export const FIRST_QUERY: ParquetQuery = { page: 1, pageSize: 100, jsonFields: [], filters: [] };
export const PAGE_SIZES = [25, 50, 100, 250] as const;

/** Past this many columns a file opens with its first ones shown and a chooser for the rest. */
export const COLUMN_CAP = 100;

/** The first page's columns: all of a narrow file, the first COLUMN_CAP of a wide one. */
export function initialShownColumns(columns: readonly { name: string }[]): string[] | undefined {
  return columns.length > COLUMN_CAP ? columns.slice(0, COLUMN_CAP).map((c) => c.name) : undefined;
}

/** The chosen names in the file's order, at most COLUMN_CAP of them, none the file lacks. */
export function chosenColumns(columns: readonly { name: string }[], chosen: ReadonlySet<string>): string[] | undefined {
  if (columns.length <= COLUMN_CAP && columns.every((c) => chosen.has(c.name))) return undefined;
  return columns.filter((c) => chosen.has(c.name)).slice(0, COLUMN_CAP).map((c) => c.name);
}

/** Columns whose name holds the text (ignoring case), at most `limit` of them for the chooser. */
export function columnMatches<T extends { name: string }>(columns: readonly T[], text: string, limit = 200): T[] {
  const needle = text.trim().toLowerCase();
  const out: T[] = [];
  for (const c of columns) {
    if (!needle || c.name.toLowerCase().includes(needle)) out.push(c);
    if (out.length >= limit) break;
  }
  return out;
}

export const OPERATOR_WORDS: Record<FilterOperator, string> = {
  eq: 'is',
  ne: 'is not',
  contains: 'contains',
  startsWith: 'starts with',
  lt: 'less than',
  lte: 'at most',
  gt: 'greater than',
  gte: 'at least',
  isNull: 'is empty',
  isNotNull: 'is not empty',
};

const upper = (t: string) => t.toUpperCase();
const isBoolean = (t: string) => upper(t) === 'BOOLEAN' || upper(t) === 'BOOL';
const isListType = (t: string) => upper(t).includes('[') || upper(t).startsWith('LIST');
const NUMERIC = new Set(['TINYINT', 'SMALLINT', 'INTEGER', 'BIGINT', 'HUGEINT', 'DECIMAL', 'NUMERIC', 'REAL', 'FLOAT', 'DOUBLE']);

/** Numeric by the type's own name (a DECIMAL(10,2) too), never by a type nested inside it. */
export function isNumericType(t: string): boolean {
  const head = upper(t).trim().split(/[(\s]/)[0];
  return NUMERIC.has(head) && !isListType(t);
}

export function operatorsFor(dataType: string): FilterOperator[] {
  const t = upper(dataType);
  const ops: FilterOperator[] = ['eq', 'ne'];
  if (['CHAR', 'TEXT', 'STRING', 'VARCHAR', 'UUID'].some((w) => t.includes(w))) ops.push('contains', 'startsWith');
  if (!['BLOB', 'BINARY', 'BIT', 'STRUCT', 'MAP', 'UNION', '['].some((w) => t.includes(w)) && !isBoolean(t)) ops.push('lt', 'lte', 'gt', 'gte');
  ops.push('isNull', 'isNotNull');
  return ops;
}

/** The columns a filter may use: queryable, and not binary, bit, struct, map, union or a list. */
export function filterable(c: ParquetColumn): boolean {
  const t = upper(c.dataType);
  return c.queryable && !['BLOB', 'BINARY', 'BIT', 'STRUCT', 'MAP', 'UNION'].some((w) => t.includes(w)) && !isListType(t);
}

export const needsValue = (op: FilterOperator) => op !== 'isNull' && op !== 'isNotNull';

export interface Draft {
  column: string;
  operator: FilterOperator;
  value: string;
}

export type DraftResult = { filter: ParquetFilter } | { error: string } | null;

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** A draft as a filter, a validation message, or null when it is to be ignored. */
export function draftFilter(draft: Draft, columns: readonly ParquetColumn[]): DraftResult {
  const column = columns.find((c) => c.name === draft.column);
  if (!column || !column.queryable || isListType(column.dataType)) return null;
  if (!needsValue(draft.operator)) return { filter: { column: column.name, operator: draft.operator } };
  const value = draft.value.trim();
  if (!value) return null;
  if (isBoolean(column.dataType)) {
    if (value !== 'true' && value !== 'false') return { error: `${column.name} must be true or false.` };
    return { filter: { column: column.name, operator: draft.operator, value: value === 'true' } };
  }
  if (isNumericType(column.dataType) && !DECIMAL.test(value)) return { error: `${column.name} must be a number.` };
  return { filter: { column: column.name, operator: draft.operator, value } };
}

export function filterChip(f: ParquetFilter): string {
  return [f.column, OPERATOR_WORDS[f.operator], f.value === undefined ? '' : String(f.value)].filter(Boolean).join(' ');
}

const BINARY = ['BLOB', 'BINARY', 'BYTEA'];

/** The text a cell shows. */
export function cellShown(value: unknown, dataType: string): string {
  if (value === null || value === undefined) return '—';
  if (BINARY.some((w) => upper(dataType).includes(w))) return typeof value === 'string' ? `Binary (${value.length} bytes)` : 'Binary value';
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'object') {
    try {
      return JSON.stringify(value);
    } catch {
      return '[complex value]';
    }
  }
  return String(value);
}

/** The value copied from a cell. */
export function cellCopied(value: unknown): string {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'object') return JSON.stringify(value, null, 2);
  return String(value);
}

export function rowsHeader(p: Pick<ParquetPage, 'page' | 'pageSize' | 'totalRows'>, format: (n: number) => string): string {
  if (p.totalRows === 0) return 'No matching rows';
  const first = (p.page - 1) * p.pageSize + 1;
  const last = Math.min(p.page * p.pageSize, p.totalRows);
  return `Rows ${format(first)}–${format(last)} of ${format(p.totalRows)}`;
}

/** Ascending, descending, none. */
export function nextSortOf(current: ParquetQuery['sort'], column: string): ParquetQuery['sort'] {
  if (current?.column !== column) return { column, direction: 'asc' };
  return current.direction === 'asc' ? { column, direction: 'desc' } : undefined;
}

export const canExpandJson = (c: ParquetColumn) => ['CHAR', 'TEXT', 'STRING', 'JSON', 'STRUCT', 'MAP'].some((w) => upper(c.dataType).includes(w));

export const fieldName = (f: Pick<JsonField, 'source' | 'path'>) => [f.source, ...f.path].join('.');

const sourceOf = (c: ParquetColumn) => c.jsonSource ?? c.name;
const pathOf = (c: ParquetColumn) => c.jsonPath ?? [];

/** The fields a column's discovered keys add; keys already present are left out. */
export function expandedFields(query: ParquetQuery, column: ParquetColumn, keys: readonly { key: string; dataType: string }[]): JsonField[] {
  const have = new Set(query.jsonFields.map(fieldName));
  const source = sourceOf(column);
  const added = keys
    .map((k) => ({ source, path: [...pathOf(column), k.key], dataType: k.dataType }))
    .filter((f) => !have.has(fieldName(f)));
  return [...query.jsonFields, ...added];
}

const below = (f: JsonField, source: string, path: string[], self: boolean) =>
  f.source === source && f.path.length >= path.length + (self ? 0 : 1) && path.every((p, i) => f.path[i] === p);

/** Removes the fields below a column (and the column itself when it is a field), with filters and a sort on them. */
export function withoutFields(query: ParquetQuery, column: ParquetColumn, includeSelf: boolean): ParquetQuery {
  const source = sourceOf(column);
  const path = pathOf(column);
  const gone = new Set(query.jsonFields.filter((f) => below(f, source, path, includeSelf && path.length > 0)).map(fieldName));
  return {
    ...query,
    page: 1,
    jsonFields: query.jsonFields.filter((f) => !gone.has(fieldName(f))),
    filters: query.filters.filter((f) => !gone.has(f.column)),
    sort: query.sort && gone.has(query.sort.column) ? undefined : query.sort,
  };
}

export const hasExpandedFields = (query: ParquetQuery, column: ParquetColumn) =>
  query.jsonFields.some((f) => below(f, sourceOf(column), pathOf(column), false));
