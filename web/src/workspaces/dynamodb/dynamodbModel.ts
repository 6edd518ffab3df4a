// The DynamoDB workspace's pure rules: the read form, the request built from it, favourites and
// how typed values and sizes read.

export type KeyKind = 'S' | 'N' | 'B' | string;
export interface KeyAttribute {
  name: string;
  kind: KeyKind;
}
export interface IndexDetail {
  name: string;
  kind: 'global' | 'local';
  partitionKey: KeyAttribute;
  sortKey: KeyAttribute | null;
}
export interface TableDetail {
  name: string;
  status: string;
  arn: string | null;
  itemCount: number | null;
  sizeBytes: number | null;
  partitionKey: KeyAttribute;
  sortKey: KeyAttribute | null;
  indexes: IndexDetail[];
}
export interface TablePage {
  region: string;
  tables: string[];
  nextTable: string | null;
}
export type Typed = Record<string, unknown>;
export type Item = Record<string, Typed | null>;
export interface ItemsPage {
  items: Item[];
  count: number;
  scannedCount: number;
  consumedCapacity: number | null;
  nextKey: Item | null;
}

export type Operation = 'scan' | 'query' | 'get';
export type SortCondition = '' | 'eq' | 'lt' | 'lte' | 'gt' | 'gte' | 'begins_with' | 'between';

export interface ReadForm {
  operation: Operation;
  indexName: string;
  partitionValue: string;
  sortValue: string;
  sortEnd: string;
  sortCondition: SortCondition;
  filterExpression: string;
  projectionExpression: string;
  namesJson: string;
  valuesJson: string;
  limit: number;
  scanForward: boolean;
  consistentRead: boolean;
}

export const defaultForm: ReadForm = {
  operation: 'scan',
  indexName: '',
  partitionValue: '',
  sortValue: '',
  sortEnd: '',
  sortCondition: '',
  filterExpression: '',
  projectionExpression: '',
  namesJson: '',
  valuesJson: '',
  limit: 50,
  scanForward: true,
  consistentRead: false,
};

export const CONDITION_SYMBOLS: Record<Exclude<SortCondition, ''>, string> = {
  eq: '=',
  lt: '<',
  lte: '≤',
  gt: '>',
  gte: '≥',
  begins_with: 'begins with',
  between: 'between',
};

/** The conditions offered for a sort key: no "begins with" on a number key. */
export function conditionsFor(sortKey: KeyAttribute | null): SortCondition[] {
  const all: SortCondition[] = ['', 'eq', 'lt', 'lte', 'gt', 'gte', 'begins_with', 'between'];
  return sortKey?.kind === 'N' ? all.filter((c) => c !== 'begins_with') : all;
}

export function chosenIndex(detail: TableDetail, form: ReadForm): IndexDetail | null {
  if (form.operation === 'get' || !form.indexName) return null;
  return detail.indexes.find((i) => i.name === form.indexName) ?? null;
}

/** The keys a read uses: the chosen index's, else the table's. */
export function readKeys(detail: TableDetail, form: ReadForm): { partition: KeyAttribute; sort: KeyAttribute | null } {
  const index = chosenIndex(detail, form);
  return index ? { partition: index.partitionKey, sort: index.sortKey } : { partition: detail.partitionKey, sort: detail.sortKey };
}

const typed = (key: KeyAttribute, value: string): Typed => ({ [key.kind]: value });

function jsonObject(text: string, error: string): Record<string, unknown> | undefined {
  if (!text.trim()) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(error);
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw new Error(error);
  return value as Record<string, unknown>;
}

/** The request of the form against the table, or the first sentence that stops it. */
export function buildReadRequest(detail: TableDetail, form: ReadForm): { request: Record<string, unknown> } | { error: string } {
  try {
    const get = form.operation === 'get';
    const query = form.operation === 'query';
    const index = chosenIndex(detail, form);
    if (!get && form.indexName && !index) throw new Error(`Index “${form.indexName}” no longer exists on ${detail.name}.`);
    if (!Number.isInteger(form.limit) || form.limit < 1 || form.limit > 1000) throw new Error('Page limit must be 1–1000.');
    const keys = readKeys(detail, form);
    if ((query || get) && !form.partitionValue) throw new Error(`Enter a value for partition key “${keys.partition.name}”, or use Browse.`);
    if (get && detail.sortKey && !form.sortValue) throw new Error(`Enter ${detail.sortKey.name}.`);
    const condition = query ? form.sortCondition : '';
    if (condition && !form.sortValue) throw new Error(`Enter ${keys.sort?.name ?? 'sort key'}.`);
    if (condition === 'between' && !form.sortEnd) throw new Error('Enter the second sort key value.');
    const names = jsonObject(form.namesJson, 'Expression names must be a JSON object.');
    const values = jsonObject(form.valuesJson, 'Expression values must be a JSON object.');
    const request: Record<string, unknown> = { table: detail.name, operation: form.operation };
    if (index) request.index = index.name;
    if (get) {
      const key: Record<string, Typed> = { [detail.partitionKey.name]: typed(detail.partitionKey, form.partitionValue) };
      if (detail.sortKey) key[detail.sortKey.name] = typed(detail.sortKey, form.sortValue);
      request.key = key;
    } else if (query) {
      request.key = { [keys.partition.name]: typed(keys.partition, form.partitionValue) };
      if (condition && keys.sort) {
        request.sortCondition = condition;
        request.sortValue = typed(keys.sort, form.sortValue);
        if (condition === 'between') request.sortValueEnd = typed(keys.sort, form.sortEnd);
      }
    }
    const filter = form.filterExpression.trim();
    const projection = form.projectionExpression.trim();
    if (!get && filter) request.filterExpression = filter;
    if (projection) request.projectionExpression = projection;
    if (names && (!get || projection)) request.expressionNames = names;
    if (values && !get) request.expressionValues = values;
    if (!get) request.limit = form.limit;
    if (query) request.scanForward = form.scanForward;
    if (index?.kind !== 'global') request.consistentRead = form.consistentRead;
    return { request };
  } catch (e) {
    return { error: (e as Error).message };
  }
}

/** What makes two reads the same read, for favourites. */
export function formIdentity(form: ReadForm): string {
  const get = form.operation === 'get';
  const query = form.operation === 'query';
  const condition = query ? form.sortCondition : '';
  return JSON.stringify([
    form.operation,
    get ? '' : form.indexName,
    form.operation === 'scan' ? '' : form.partitionValue,
    get || condition ? form.sortValue : '',
    condition,
    condition === 'between' ? form.sortEnd : '',
    get ? '' : form.filterExpression.trim(),
    form.projectionExpression.trim(),
    get ? '' : form.namesJson.trim(),
    get ? '' : form.valuesJson.trim(),
    get ? 0 : form.limit,
    query ? form.scanForward : true,
    form.consistentRead,
  ]);
}

export interface Favourite {
  id: string;
  profile: string;
  region: string;
  table: string;
  form: ReadForm;
  label?: string;
}

export function sameFavourite(f: Favourite, profile: string, region: string, table: string, form: ReadForm): boolean {
  return f.profile === profile && f.region === region && f.table === table && formIdentity(f.form) === formIdentity(form);
}

export const FAVOURITES_KEY = 'calderix_dynamodb_favourites';

/** Stored favourites, each field of the wrong type taking its default; unusable entries dropped. */
export function readFavourites(raw: string | null): Favourite[] {
  let value: unknown;
  try {
    value = JSON.parse(raw ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const out: Favourite[] = [];
  for (const e of value) {
    if (!e || typeof e !== 'object') continue;
    const { id, profile, region, table, form, label } = e as Record<string, unknown>;
    if (![id, profile, region, table].every((t) => typeof t === 'string')) continue;
    const f = (form && typeof form === 'object' ? form : {}) as Record<string, unknown>;
    if (!['get', 'query', 'scan'].includes(f.operation as string)) continue;
    const clean = { ...defaultForm } as Record<string, unknown>;
    for (const [k, v] of Object.entries(defaultForm)) if (typeof f[k] === typeof v) clean[k] = f[k];
    out.push({ id: id as string, profile: profile as string, region: region as string, table: table as string, form: clean as unknown as ReadForm, ...(typeof label === 'string' ? { label } : {}) });
  }
  return out;
}

export function favouriteSummary(table: string, form: ReadForm): string {
  const on = form.indexName ? ` on ${form.indexName}` : '';
  let text: string;
  if (form.operation === 'scan') text = `${table} · Scan${on}`;
  else if (form.operation === 'get') text = `${table} · Get “${form.partitionValue}”${form.sortValue ? ` / “${form.sortValue}”` : ''}`;
  else {
    text = `${table} · Query${on} “${form.partitionValue}”`;
    if (form.sortCondition) {
      text += ` · ${CONDITION_SYMBOLS[form.sortCondition]} ${form.sortValue}`;
      if (form.sortCondition === 'between') text += ` and ${form.sortEnd}`;
    }
  }
  if (form.operation !== 'get' && form.filterExpression.trim()) text += ` · ${form.filterExpression.trim()}`;
  return text;
}

/** A typed value as one line of text. */
export function valueText(value: Typed | null | undefined): string {
  if (!value || typeof value !== 'object') return '—';
  const [code, data] = Object.entries(value)[0] ?? [];
  switch (code) {
    case 'S':
    case 'N':
      return String(data);
    case 'B':
      return `base64: ${data}`;
    case 'BOOL':
      return data ? 'true' : 'false';
    case 'NULL':
      return 'null';
    case 'SS':
    case 'NS':
      return (data as string[]).join(', ');
    case 'BS':
      return (data as string[]).map((b) => `base64: ${b}`).join(', ');
    case 'L':
      return `[${(data as Typed[]).map(valueText).join(', ')}]`;
    case 'M':
      return `{${Object.entries(data as Record<string, Typed>).map(([k, v]) => `${k}: ${valueText(v)}`).join(', ')}}`;
    default:
      return '—';
  }
}

export function tableSizeText(bytes: number | null): string {
  if (bytes === null || bytes === undefined) return 'Unknown size';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 * 1024 * 1024) return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
  return `${(bytes / 1024 / 1024 / 1024).toFixed(2)} GB`;
}

/** The page's columns: the keys first, then the other names in order of first appearance. */
export function itemColumns(items: readonly Item[], keys: readonly (KeyAttribute | null)[]): string[] {
  const out: string[] = [];
  const present = new Set(items.flatMap((i) => Object.keys(i)));
  for (const k of keys) if (k && present.has(k.name) && !out.includes(k.name)) out.push(k.name);
  for (const i of items) for (const name of Object.keys(i)) if (!out.includes(name)) out.push(name);
  return out;
}
