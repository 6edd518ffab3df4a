import type { SortDirection } from '../../components/table';
import { sortRows } from '../../components/table/sorting';
import { bytesToBase64, base64ToBytes } from '../../previews/base64';
import { keysMessages as k } from './keysMessages';
import type { DataValue, TtlChange, WriteOp } from './sessionModel';

// The Keys tab without its views: scan runs over pages, the bounded key list, key answers and
// their pages, labels and one-line previews, and the checks and operations of the key writes.

export interface KeyName {
  text: string | null;
  base64: string;
}

export interface ScanKey {
  key: KeyName;
  type: string | null;
  ttlMs: number | null;
  noAccess?: boolean;
}

export interface ScanAnswer {
  cursor: string;
  keys: ScanKey[];
  /** The cache sent more keys in one reply than are listed at once; the rest were skipped. */
  cut?: boolean;
}

export interface Preview {
  encoding: 'text' | 'json' | 'base64' | 'null';
  text: string;
  size: number;
  truncated: boolean;
}

export interface StreamEntry {
  id: string;
  timeMs?: number | null;
  fields: { field: Preview; value: Preview }[];
}

export interface StreamGroup {
  name: string;
  consumers: number | null;
  pending: number | null;
  lastDeliveredId: string | null;
  lag?: number | null;
  consumerList?: { name: string; pending: number | null; idleMs: number | null }[];
}

export interface KeyBody {
  kind: string;
  value?: Preview;
  entries?: { field: Preview; value: Preview }[] | StreamEntry[];
  members?: Preview[] | { score: number; member: Preview }[];
  items?: Preview[];
  cursor?: string;
  offset?: number;
  nextOffset?: number | null;
  nextBefore?: string | null;
  info?: { length: number | null; lastGeneratedId: string | null; firstId: string | null; lastId: string | null } | null;
  groups?: StreamGroup[];
  groupsError?: string | null;
}

export interface KeyAnswer {
  key: KeyName;
  type: string | null;
  ttlMs: number | null;
  encoding: string | null;
  memoryBytes: number | null;
  length: number | null;
  pageSize: number | null;
  notes: string[];
  body: KeyBody;
}

export interface KeyRequest {
  key: string;
  cursor?: string;
  offset?: number;
  before?: string;
  full?: boolean;
  limit?: number;
}

export const SCAN_CALLS = 25;
export const SCAN_KEYS_PER_RUN = 200;
export const KEY_LIST_CAP = 20_000;
export const MAX_ROWS = 100;
export const MAX_VALUE_BYTES = 1_048_576;
export const MAX_KEY_NAME_BYTES = 65_536;

const TYPE_LABELS: Record<string, string> = {
  string: 'String',
  list: 'List',
  set: 'Set',
  zset: 'Sorted set',
  hash: 'Hash',
  stream: 'Stream',
  'ReJSON-RL': 'JSON',
};
export const TYPE_FILTERS = ['string', 'hash', 'list', 'set', 'zset', 'stream', 'ReJSON-RL'];

export const typeLabel = (type: string | null | undefined): string => (type ? TYPE_LABELS[type] ?? type : '—');

const two = (n: number) => String(n).padStart(2, '0');

export function ttlText(ms: number | null | undefined): string {
  if (ms === null || ms === undefined) return k.noExpiry;
  const s = Math.floor(ms / 1000);
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m ${two(s % 60)}s`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ${two(Math.floor((s % 3600) / 60))}m`;
  return `${Math.floor(s / 86400)}d ${Math.floor((s % 86400) / 3600)}h`;
}

/** The key list by TTL (shortest first when ascending); keys without expiry stay last either way. */
export function sortKeysByTtl(keys: readonly ScanKey[], direction: SortDirection | null): readonly ScanKey[] {
  if (!direction) return keys;
  return sortRows(keys, { id: 'ttl', label: k.colTtl, value: (key: ScanKey) => key.ttlMs }, direction);
}

export const keyDisplay = (k2: KeyName): string => (k2.text !== null ? k2.text : `base64:${k2.base64}`);

/** One line of a value: "" for none, a size for bytes, else the text collapsed and cut. */
export function previewLine(p: Preview | null | undefined, limit = 240): string {
  if (!p || p.encoding === 'null') return '';
  if (p.encoding === 'base64') return k.binary(p.size);
  const flat = p.text.replace(/\s+/g, ' ');
  const chars = Array.from(flat);
  if (chars.length > limit) return `${chars.slice(0, limit).join('')}…`;
  return p.truncated ? `${flat}…` : flat;
}

export const utf8Bytes = (text: string): number => new TextEncoder().encode(text).length;
export const textToBase64 = (text: string): string => bytesToBase64(new TextEncoder().encode(text));

/** The data a preview stands for, as sent back in a write. */
export const previewData = (p: Preview): DataValue => (p.encoding === 'base64' ? { base64: p.text } : { text: p.text });

/** Keys of one run appended to the list, up to the cap; capped says some did not fit. */
export function appendKeys(list: readonly ScanKey[], incoming: readonly ScanKey[], cap = KEY_LIST_CAP): { keys: ScanKey[]; capped: boolean } {
  const room = Math.max(0, cap - list.length);
  return { keys: [...list, ...incoming.slice(0, room)], capped: incoming.length > room };
}

/** One scan run: pages in a row from `cursor` until the scan ends, 25 calls, or 200 keys. */
export async function scanRun(page: (cursor: string) => Promise<ScanAnswer>, cursor: string, isCurrent: () => boolean = () => true): Promise<ScanAnswer | null> {
  const keys: ScanKey[] = [];
  let at = cursor;
  let cut = false;
  for (let i = 0; i < SCAN_CALLS; i++) {
    const answer = await page(at);
    if (!isCurrent()) return null;
    keys.push(...answer.keys);
    cut = cut || answer.cut === true;
    at = answer.cursor;
    if (at === '0' || keys.length >= SCAN_KEYS_PER_RUN) break;
  }
  return { cursor: at, keys, cut };
}

export const scanPattern = (typed: string): string => typed.trim() || '*';

/** The pattern the toolbar starts with: the user's only key pattern, else "*". */
export const defaultKeyPattern = (keyPatterns: readonly string[] | undefined): string => (keyPatterns && keyPatterns.length === 1 ? keyPatterns[0] : '*');

export function statusText(count: number, cursor: string | null): string {
  return `${k.keyCount(count)}${cursor === '0' ? k.scanComplete : k.moreToScan}`;
}

/** The request of the next page, or null when the key has no more. */
export function nextPageRequest(key: string, a: KeyAnswer): KeyRequest | null {
  const b = a.body;
  if ((b.kind === 'hash' || b.kind === 'set') && b.cursor && b.cursor !== '0') return { key, cursor: b.cursor };
  if ((b.kind === 'list' || b.kind === 'zset') && typeof b.nextOffset === 'number') return { key, offset: b.nextOffset };
  if (b.kind === 'stream' && b.nextBefore) return { key, before: b.nextBefore };
  return null;
}

/** A following page added to the one shown: elements appended, the first offset kept. */
export function appendPage(shown: KeyAnswer, next: KeyAnswer): KeyAnswer {
  const a = shown.body;
  const b = next.body;
  if (a.kind !== b.kind) return next;
  const body: KeyBody = { ...b };
  if (a.entries && b.entries) body.entries = [...a.entries, ...b.entries] as KeyBody['entries'];
  if (a.members && b.members) body.members = [...a.members, ...b.members] as KeyBody['members'];
  if (a.items && b.items) body.items = [...a.items, ...b.items];
  if (typeof a.offset === 'number') body.offset = a.offset;
  return { ...next, body };
}

export function elementCount(b: KeyBody): number {
  return (b.entries?.length ?? 0) + (b.members?.length ?? 0) + (b.items?.length ?? 0);
}

/** "Shown": "{n} of {length} · {pageSize} per page" (no length for strings). */
export function shownText(a: KeyAnswer): string {
  const n = a.body.kind === 'string' || a.body.kind === 'json' ? (a.body.value ? 1 : 0) : elementCount(a.body);
  const of = a.body.kind === 'string' || a.body.kind === 'json' || a.length === null ? '' : ` of ${a.length.toLocaleString()}`;
  return `${n.toLocaleString()}${of} · ${(a.pageSize ?? 0).toLocaleString()} per page`;
}

/** The millisecond part of a stream id, or null. */
export function idMillis(id: string): number | null {
  const m = /^(\d+)-\d+$/.exec(id);
  return m ? Number(m[1]) : null;
}

/** Compares stream ids by milliseconds, then sequence. */
export function compareIds(a: string, b: string): number {
  const [am, as] = a.split('-').map((x) => BigInt(/^\d+$/.test(x) ? x : '0'));
  const [bm, bs] = b.split('-').map((x) => BigInt(/^\d+$/.test(x) ? x : '0'));
  if (am !== bm) return am < bm ? -1 : 1;
  if ((as ?? 0n) !== (bs ?? 0n)) return (as ?? 0n) < (bs ?? 0n) ? -1 : 1;
  return 0;
}

export function fieldsText(fields: { field: Preview; value: Preview }[], fieldLimit = 60, valueLimit = 300): string {
  return fields.map((f) => `${previewLine(f.field, fieldLimit)}=${previewLine(f.value, valueLimit)}`).join('  ');
}

const count = (n: number | null | undefined) => (typeof n === 'number' ? n.toLocaleString() : '?');

export function groupLine(g: StreamGroup): string {
  let line = `${count(g.consumers)} consumers · ${count(g.pending)} pending · last delivered ${g.lastDeliveredId ?? '—'}`;
  if (typeof g.lag === 'number') line += ` · lag ${g.lag.toLocaleString()}`;
  const consumers = (g.consumerList ?? []).map((c) => `${c.name} (${count(c.pending)} pending, idle ${ttlText(c.idleMs)})`);
  if (consumers.length) line += ` · ${consumers.join(', ')}`;
  return line;
}

// Write forms.

export type RowKind = 'hash' | 'stream' | 'list' | 'set' | 'zset';
export type Row = string[];

const rowWhat: Record<RowKind, string> = { hash: 'field', stream: 'field', list: 'value', set: 'value', zset: 'member' };

export const filledRows = (rows: readonly Row[]): Row[] => rows.filter((r) => r.some((c) => c !== ''));

/** The first failing check of a form's rows, or null. */
export function checkRows(rows: readonly Row[], kind: RowKind, what = rowWhat[kind]): string | null {
  const filled = filledRows(rows);
  if (filled.length === 0) return k.addAtLeastOne(what);
  if (filled.length > MAX_ROWS) return k.atMost100;
  if (filled.some((r) => r.some((c) => utf8Bytes(c) > MAX_VALUE_BYTES))) return k.valueTooLarge;
  if (kind === 'zset' && filled.some((r) => r[0].trim() === '' || !Number.isFinite(Number(r[0])))) return k.finiteScore;
  return null;
}

export function rowsSize(rows: readonly Row[]): number {
  return filledRows(rows).reduce((n, r) => n + r.reduce((m, c) => m + utf8Bytes(c), 0), 0);
}

const text = (t: string): DataValue => ({ text: t });

/** The op of a rows form for a key given as base64. */
export function rowsOp(kind: RowKind, key: string, rows: readonly Row[], end: 'left' | 'right' = 'right', create = false): WriteOp {
  const filled = filledRows(rows);
  switch (kind) {
    case 'hash':
      return { op: 'hset', key, fields: filled.map((r) => ({ field: text(r[0]), value: text(r[1] ?? '') })) };
    case 'stream':
      return { op: 'xadd', key, fields: filled.map((r) => ({ field: text(r[0]), value: text(r[1] ?? '') })), ...(create ? { create: true } : {}) };
    case 'list':
      return { op: 'push', key, end, values: filled.map((r) => text(r[0])) };
    case 'set':
      return { op: 'sadd', key, members: filled.map((r) => text(r[0])) };
    case 'zset':
      return { op: 'zadd', key, members: filled.map((r) => ({ score: Number(r[0]), member: text(r[1] ?? '') })) };
  }
}

/** Milliseconds of a TTL typed in seconds: at least one. */
export const ttlMsOfSeconds = (seconds: number): number => Math.max(1, Math.round(seconds * 1000));

/** Whether a string value may be edited here, else the reason. */
export function editBlocked(p: Preview): string | null {
  if (p.size > MAX_VALUE_BYTES) return k.tooLargeToEdit;
  if (p.truncated) return k.loadFullFirst;
  return null;
}

export function isBase64(text: string): boolean {
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return false;
  try {
    base64ToBytes(text);
    return true;
  } catch {
    return false;
  }
}

/** Checks of the Edit value form: the value (text, or base64 for a binary one) and the TTL choice. */
export function checkEditValue(value: string, binary: boolean, ttl: 'keep' | 'clear' | 'new', seconds: string): string | null {
  if (binary && !isBase64(value)) return k.binaryAsBase64;
  const bytes = binary ? (value.length * 3) / 4 : utf8Bytes(value);
  if (bytes > MAX_VALUE_BYTES) return k.valueMax;
  if (ttl === 'new' && !(Number(seconds) > 0)) return k.enterTtl;
  return null;
}

export function editOperation(keyText: string, ttl: 'keep' | 'clear' | 'new', seconds: string): string {
  if (ttl === 'keep') return `SET ${keyText} XX KEEPTTL`;
  if (ttl === 'new') return `SET ${keyText} XX PX ${ttlMsOfSeconds(Number(seconds))}`;
  return `SET ${keyText} XX`;
}

export function editOp(key: string, value: string, binary: boolean, ttl: 'keep' | 'clear' | 'new', seconds: string): WriteOp {
  const t: TtlChange = ttl === 'new' ? { ms: ttlMsOfSeconds(Number(seconds)) } : ttl;
  return { op: 'set', key, value: binary ? { base64: value } : { text: value }, ttl: t, condition: 'xx' };
}

/** Removing a selected element: the reason it cannot be removed, or null. */
export function removeBlocked(kind: 'hash' | 'set' | 'zset', selected: Preview | null): string | null {
  if (!selected) return kind === 'hash' ? k.selectField : k.selectMember;
  if (selected.truncated) return k.truncatedElement;
  return null;
}

// New key dialog.

export type NewKeyType = 'string' | 'hash' | 'list' | 'set' | 'zset' | 'stream';
const NEW_KEY_COMMAND: Record<NewKeyType, string> = { string: 'SET', hash: 'HSET', list: 'RPUSH', set: 'SADD', zset: 'ZADD', stream: 'XADD' };

export function checkNewKey(type: NewKeyType, name: string, value: string, ttlSeconds: string, rows: readonly Row[]): string | null {
  if (name === '') return k.enterKeyName;
  if (utf8Bytes(name) > MAX_KEY_NAME_BYTES) return k.keyNameTooLong;
  if (type === 'string') {
    if (utf8Bytes(value) > MAX_VALUE_BYTES) return k.valueMax;
    if (ttlSeconds.trim() !== '' && !(Number(ttlSeconds) > 0)) return k.ttlPositive;
    return null;
  }
  return checkRows(rows, type, type === 'hash' || type === 'stream' ? 'field' : 'value');
}

export function newKeyCaution(type: NewKeyType): string {
  if (type === 'string') return k.cautionString;
  if (type === 'stream') return k.cautionStream;
  return k.cautionOther(typeLabel(type).toLowerCase());
}

export function newKeyOperation(type: NewKeyType, name: string): string {
  return `${NEW_KEY_COMMAND[type]} ${name}${type === 'string' ? ' NX' : ''}`;
}

export function newKeyOp(type: NewKeyType, name: string, value: string, ttlSeconds: string, rows: readonly Row[]): WriteOp {
  const key = textToBase64(name);
  if (type === 'string') {
    const ttl: TtlChange = ttlSeconds.trim() === '' ? 'clear' : { ms: Math.round(Number(ttlSeconds) * 1000) };
    return { op: 'set', key, value: { text: value }, ttl, condition: 'nx' };
  }
  return rowsOp(type, key, rows, 'right', type === 'stream');
}
