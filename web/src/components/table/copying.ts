import { cellText, type Column } from './column';

export interface Rect {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

const clean = (text: string) => text.replace(/[\t\r\n]+/g, ' ');

/** Tab-separated text of a rectangle; optionally with the column labels first. */
export function rectToTsv<R>(rows: readonly R[], columns: readonly Column<R>[], rect: Rect, withNames = false): string {
  const cols = columns.slice(rect.left, rect.right + 1);
  const lines: string[] = [];
  if (withNames) lines.push(cols.map((c) => clean(c.label)).join('\t'));
  for (let r = rect.top; r <= rect.bottom; r++) lines.push(cols.map((c) => clean(cellText(c, rows[r]))).join('\t'));
  return lines.join('\n');
}

/** Unique keys for the columns: a shared label becomes "<label> (<id>)", then gets " #2", " #3" … */
export function jsonKeys<R>(columns: readonly Column<R>[]): string[] {
  const counts = new Map<string, number>();
  for (const c of columns) counts.set(c.label, (counts.get(c.label) ?? 0) + 1);
  const used = new Set<string>();
  return columns.map((c) => {
    const base = (counts.get(c.label) ?? 0) > 1 ? `${c.label} (${c.id})` : c.label;
    let key = base;
    for (let n = 2; used.has(key); n++) key = `${base} #${n}`;
    used.add(key);
    return key;
  });
}

function jsonValue(value: unknown): unknown {
  if (value === undefined) return null;
  if (typeof value === 'bigint') {
    return value >= BigInt(Number.MIN_SAFE_INTEGER) && value <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(value) : value.toString();
  }
  if (Array.isArray(value)) return value.map(jsonValue);
  if (value && typeof value === 'object' && !(value instanceof Date)) {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, jsonValue(v)]));
  }
  return value;
}

/** A single cell as its JSON value; a rectangle as a list of objects keyed by column label. */
export function rectToJson<R>(rows: readonly R[], columns: readonly Column<R>[], rect: Rect): string {
  if (rect.top === rect.bottom && rect.left === rect.right) {
    return JSON.stringify(jsonValue(columns[rect.left].value(rows[rect.top])), null, 2) ?? 'null';
  }
  const cols = columns.slice(rect.left, rect.right + 1);
  const keys = jsonKeys(cols);
  const list = [];
  for (let r = rect.top; r <= rect.bottom; r++) {
    list.push(Object.fromEntries(cols.map((c, i) => [keys[i], jsonValue(c.value(rows[r]))])));
  }
  return JSON.stringify(list, null, 2);
}
