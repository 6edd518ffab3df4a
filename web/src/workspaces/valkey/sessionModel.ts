import { sessionMessages as s } from './sessionMessages';
import type { CacheUser, ValkeyCache } from './valkeyModel';

// The connection to one cache as the workspace holds it: which user to offer, the write switch
// and its countdown, the texts of the write confirmation, and the permission hints shown under
// the write forms (with the glob matching the cache uses for key and channel rules).

/** Bytes travel as UTF-8 text or as base64 of the raw bytes. */
export type DataValue = { text: string } | { base64: string };

export interface ConnectAnswer {
  sessionId: string;
  whoami?: string | null;
  dbsize?: number | null;
  server?: string | null;
  host: string;
  port: number;
}

export interface WriteState {
  writesEnabled: boolean;
  writesOffInMs?: number | null;
}

export interface PingAnswer extends WriteState {
  status: 'ok' | 'busy' | 'lost' | string;
}

export interface WriteAnswer extends WriteState {
  reply: string;
  command: string;
  count?: number | null;
  id?: string | null;
}

export type TtlChange = 'keep' | 'clear' | { ms: number };

export type WriteOp =
  | { op: 'publish'; channel: string; payload: DataValue; sharded: boolean }
  | { op: 'xadd'; key: string; fields: { field: DataValue; value: DataValue }[]; create?: boolean }
  | { op: 'set'; key: string; value: DataValue; ttl: TtlChange; condition?: 'nx' | 'xx' }
  | { op: 'hset'; key: string; fields: { field: DataValue; value: DataValue }[] }
  | { op: 'hdel'; key: string; fields: DataValue[] }
  | { op: 'push'; key: string; end: 'left' | 'right'; values: DataValue[] }
  | { op: 'sadd' | 'srem' | 'zrem'; key: string; members: DataValue[] }
  | { op: 'zadd'; key: string; members: { score: number; member: DataValue }[] }
  | { op: 'delete' | 'persist'; key: string }
  | { op: 'expire'; key: string; ttlMs: number };

/** What a write form hands the confirmation. */
export interface WriteRequest {
  title: string;
  operation: string;
  size?: number | null;
  irreversible?: boolean;
  caution?: string;
  confirmLabel?: string;
  op: WriteOp;
  publish?: boolean;
  onDone?: () => void;
}

export interface Connection {
  sessionId: string;
  tunnelId: string;
  cacheArn: string;
  userId: string;
  answer: ConnectAnswer;
  health: 'ok' | 'lost';
}

/** The write switch: on until `offAt` (epoch milliseconds). */
export interface WriteSwitch {
  on: boolean;
  offAt: number | null;
}

export const WRITES_OFF: WriteSwitch = { on: false, offAt: null };

export function writeSwitchFrom(state: WriteState, now: number): WriteSwitch {
  if (!state.writesEnabled) return WRITES_OFF;
  return { on: true, offAt: typeof state.writesOffInMs === 'number' ? now + state.writesOffInMs : null };
}

/** On only while the switch is on and its time has not run out. */
export function writesOn(w: WriteSwitch, now: number): boolean {
  return w.on && (w.offAt === null || w.offAt > now);
}

/** Whole minutes left, rounded up and at least one; none while writes are off. */
export function writesMinutesLeft(w: WriteSwitch, now: number): number | null {
  if (!writesOn(w, now)) return null;
  if (w.offAt === null) return null;
  return Math.max(1, Math.ceil((w.offAt - now) / 60000));
}

export function writeSwitchLabel(w: WriteSwitch, now: number): string {
  if (!writesOn(w, now)) return s.writesOff;
  const n = writesMinutesLeft(w, now);
  return n === null ? s.writesOn : s.writesOnFor(n);
}

export const isUsable = (u: CacheUser): boolean => !u.unusable;

/** The user to offer: the stored one when usable, else the first read-only one, else the first usable. */
export function defaultUserId(users: readonly CacheUser[], storedId: string | null): string | null {
  const usable = users.filter(isUsable);
  if (storedId && usable.some((u) => u.userId === storedId)) return storedId;
  return (usable.find((u) => u.access.readOnly) ?? usable[0])?.userId ?? null;
}

export function userDetail(u: CacheUser): string {
  if (u.unusable) return u.authType === 'iam' ? s.detailUnusable : s.detailIamOnly;
  return u.access.readOnly ? s.detailReadOnly : s.detailCanWrite;
}

/** Keys, Pub/Sub and Streams work on a replication group with cluster mode disabled only. */
export function canBrowse(c: Pick<ValkeyCache, 'kind' | 'clusterMode'>): boolean {
  return c.kind === 'replicationGroup' && (c.clusterMode ?? 'disabled') === 'disabled';
}

export function unsupportedText(c: Pick<ValkeyCache, 'id' | 'kind' | 'clusterMode'>): string {
  const middle = c.kind === 'serverless' ? s.isServerless : s.inClusterMode(c.clusterMode ?? '—');
  return s.unsupportedBody(c.id, middle);
}

export function connectBody(u: CacheUser): string {
  return s.connectBody(u.userId) + (u.access.readOnly ? s.connectReadOnly : s.connectCanWrite);
}

export function connectedText(c: Connection): string {
  const who = c.answer.whoami || c.userId;
  return typeof c.answer.dbsize === 'number' ? `${s.connectedAs(who)}${s.dbsize(c.answer.dbsize)}` : s.connectedAs(who);
}

/** The sentence of the inline confirmation. */
export function confirmSentence(r: Pick<WriteRequest, 'title' | 'operation' | 'size' | 'irreversible' | 'caution'>, cacheId: string, userId: string, sizeText: (n: number) => string): string {
  let text = `${r.title}: ${r.operation} on ${cacheId} as ${userId}`;
  if (typeof r.size === 'number') text += ` · ${sizeText(r.size)}`;
  text += '.';
  if (r.irreversible) text += ` ${s.cantUndo}`;
  if (r.caution) text += ` ${r.caution}`;
  return text;
}

export function writeNotice(a: Pick<WriteAnswer, 'reply' | 'command'>, publish: boolean): string {
  return publish ? s.publishNotice(a.reply, a.command) : s.writeNotice(a.reply, a.command);
}

/** A refused write; a permission refusal gets the user's access string after it. */
export function writeFailureText(text: string, user: Pick<CacheUser, 'accessString'> | null): string {
  if (user && text.includes('NOPERM')) return `${text}${s.accessStringTail(user.accessString)}`;
  return text;
}

// Glob matching as the cache does it: "\" escapes, "*" any run, "?" one character, "[...]" a
// class (with "^" negation and "a-z" ranges) once its closing bracket follows at least one
// character. The whole name must match; a malformed rule matches nothing.
type Token = { kind: 'star' } | { kind: 'one' } | { kind: 'char'; c: string } | { kind: 'class'; negate: boolean; items: [string, string][] };

function tokens(pattern: string): Token[] | null {
  const chars = Array.from(pattern);
  const out: Token[] = [];
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i];
    if (c === '\\') {
      if (i + 1 >= chars.length) return null;
      out.push({ kind: 'char', c: chars[++i] });
    } else if (c === '*') out.push({ kind: 'star' });
    else if (c === '?') out.push({ kind: 'one' });
    else if (c === '[') {
      let j = i + 1;
      let negate = false;
      if (chars[j] === '^') {
        negate = true;
        j++;
      }
      const items: [string, string][] = [];
      const start = j;
      let closed = false;
      while (j < chars.length) {
        if (chars[j] === ']' && j > start) {
          closed = true;
          break;
        }
        let a = chars[j];
        if (a === '\\' && j + 1 < chars.length) a = chars[++j];
        if (chars[j + 1] === '-' && j + 2 < chars.length && chars[j + 2] !== ']') {
          items.push([a, chars[j + 2]]);
          j += 3;
        } else {
          items.push([a, a]);
          j++;
        }
      }
      if (!closed) return null;
      out.push({ kind: 'class', negate, items });
      i = j;
    } else out.push({ kind: 'char', c });
  }
  return out;
}

export function globMatch(pattern: string, name: string): boolean {
  const t = tokens(pattern);
  if (!t) return false;
  const n = Array.from(name);
  // Matching with memory of (token, position) pairs already tried.
  const seen = new Set<number>();
  const step = (ti: number, ni: number): boolean => {
    const key = ti * (n.length + 1) + ni;
    if (seen.has(key)) return false;
    seen.add(key);
    if (ti === t.length) return ni === n.length;
    const tok = t[ti];
    if (tok.kind === 'star') return step(ti + 1, ni) || (ni < n.length && step(ti, ni + 1));
    if (ni >= n.length) return false;
    const c = n[ni];
    if (tok.kind === 'one') return step(ti + 1, ni + 1);
    if (tok.kind === 'char') return tok.c === c && step(ti + 1, ni + 1);
    const inside = tok.items.some(([a, b]) => c >= a && c <= b);
    return inside !== tok.negate && step(ti + 1, ni + 1);
  };
  return step(0, 0);
}

export const hasGlob = (name: string): boolean => /[*?[]/.test(name);

/** The hint under a write form, or null when the user's rules look fine for it. */
export function permissionHint(user: CacheUser | null, command: string, key: string | null): string | null {
  if (!user) return null;
  const a = user.access;
  const cmd = command.toLowerCase();
  if (!a.writeCommands.includes(cmd)) return s.mayNotAllow(cmd);
  if (key === null) return null;
  if (a.writeKeyPatterns.some((p) => globMatch(p, key))) return null;
  return s.noWriteKeyRule(key, a.writeKeyPatterns.join(' ') || s.none);
}
