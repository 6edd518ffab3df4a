import type { LiveBatch } from '../../components/log/liveTail';
import { compareIds, idMillis, type KeyAnswer, type Preview, type StreamEntry } from './keysModel';
import { liveMessages as l } from './liveMessages';
import { globMatch, hasGlob } from './sessionModel';
import type { CacheUser } from './valkeyModel';

// The Pub/Sub and Streams tabs without their views: live messages and their size, the live
// limits and the recent names kept per cache, the users' channel rules and Pub/Sub style, and
// the rows of streams read at once.

export interface LiveMessage {
  kind: 'message' | 'pmessage' | 'smessage' | 'entry' | string;
  channel: string;
  pattern: string | null;
  id: string | null;
  payload: Preview | null;
  fields: { field: Preview; value: Preview }[];
  size: number;
  receivedAt: number;
}

export interface LiveEvent {
  liveId: string;
  messages?: LiveMessage[];
  dropped?: number;
  notice?: string | null;
  error?: string | null;
  ended?: boolean;
}

export const toBatch = (e: LiveEvent): LiveBatch<LiveMessage> => ({
  liveId: e.liveId,
  messages: e.messages ?? [],
  dropped: e.dropped ?? 0,
  notice: e.notice ?? null,
  error: e.error ?? null,
  ended: !!e.ended,
});

/** What a live message counts for against the memory limit. */
export function liveSize(m: LiveMessage): number {
  let n = 96 + m.channel.length + (m.pattern?.length ?? 0) + (m.id?.length ?? 0) + (m.payload?.text.length ?? 0);
  for (const f of m.fields) n += f.field.text.length + f.value.text.length + 32;
  return n;
}

export const isTruncatedMessage = (m: LiveMessage): boolean => !!m.payload?.truncated || m.fields.some((f) => f.field.truncated || f.value.truncated);

export interface LiveLimits {
  maxMessages: number;
  maxMiB: number;
}

export const LIVE_LIMITS_DEFAULT: LiveLimits = { maxMessages: 1000, maxMiB: 8 };

function limit(value: unknown, fallback: number, max: number): number {
  const n = Math.floor(Number(value));
  if (!Number.isFinite(n) || n < 1) return fallback;
  return Math.min(n, max);
}

export function readLiveLimits(raw: unknown): LiveLimits {
  const o = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  return { maxMessages: limit(o.maxMessages, 1000, 5000), maxMiB: limit(o.maxMiB, 8, 32) };
}

export type RecentKind = 'channel' | 'pattern' | 'shardChannel' | 'stream' | 'keyPattern';
export type Recents = Record<RecentKind, string[]>;
const RECENT_KINDS: RecentKind[] = ['channel', 'pattern', 'shardChannel', 'stream', 'keyPattern'];
const RECENT_MAX = 20;

const okName = (x: unknown): x is string => typeof x === 'string' && x.length >= 1 && x.length <= 1024;

export function readRecents(raw: unknown): Recents {
  const o = raw && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const out = {} as Recents;
  for (const kind of RECENT_KINDS) {
    const list = Array.isArray(o[kind]) ? (o[kind] as unknown[]).filter(okName) : [];
    out[kind] = [...new Set(list)].slice(0, RECENT_MAX);
  }
  return out;
}

/** The name moved to the front of its list, at most 20 kept. */
export function addRecent(r: Recents, kind: RecentKind, name: string): Recents {
  if (!okName(name)) return r;
  return { ...r, [kind]: [name, ...r[kind].filter((x) => x !== name)].slice(0, RECENT_MAX) };
}

export function forgetRecent(r: Recents, kind: RecentKind, name: string): Recents {
  return { ...r, [kind]: r[kind].filter((x) => x !== name) };
}

export type SubscriptionKind = 'channel' | 'pattern' | 'sharded';
export interface Subscription {
  kind: SubscriptionKind;
  name: string;
}

const list = (patterns: readonly string[]) => patterns.join(', ') || l.none;

/** The channel rule check of a name for the connected user; null when allowed. */
export function channelRuleCheck(user: CacheUser | null, kind: 'channel' | 'pattern', name: string): string | null {
  if (name.trim() === '') return l.enterName;
  if (!user) return null;
  const rules = user.access.channelPatterns;
  if (kind === 'pattern') return rules.includes(name) ? null : l.patternNotAllowed(list(rules));
  return rules.some((r) => globMatch(r, name)) ? null : l.channelNotAllowed(name, list(rules));
}

/** Why an entry of that kind and name cannot be added, or null. */
export function subscriptionCheck(user: CacheUser | null, kind: SubscriptionKind, name: string): string | null {
  if (kind === 'sharded') {
    if (name.trim() === '') return l.enterName;
    if (user && !user.access.canSsubscribe) return l.noSsubscribe;
    if (hasGlob(name)) return l.shardedExact;
    return null;
  }
  return channelRuleCheck(user, kind, name);
}

export function addSubscription(entries: readonly Subscription[], entry: Subscription): Subscription[] {
  return entries.some((e) => e.kind === entry.kind && e.name === entry.name) ? [...entries] : [...entries, entry];
}

export const subscribesToEverything = (entries: readonly Subscription[]): boolean => entries.some((e) => e.kind === 'pattern' && (e.name === '*' || e.name === '**'));

export function subscribeRequest(entries: readonly Subscription[], user: CacheUser | null) {
  const of = (kind: SubscriptionKind) => entries.filter((e) => e.kind === kind).map((e) => e.name);
  return { channels: of('channel'), patterns: of('pattern'), sharded: of('sharded'), aclChannels: user?.access.channelPatterns ?? [] };
}

export type PubsubStyle = 'sharded' | 'classic' | null;

/** Which Pub/Sub the cache's services use, judged by publishers first, then subscribers. */
export function pubsubStyle(users: readonly CacheUser[]): { style: PubsubStyle; by: 'publishers' | 'subscribers' | null; sharded: string[]; classic: string[] } {
  const sharded: string[] = [];
  const classic: string[] = [];
  for (const u of users) {
    const sp = u.access.writeCommands.includes('spublish');
    const p = u.access.writeCommands.includes('publish');
    if (sp !== p) (sp ? sharded : classic).push(u.userId);
  }
  let by: 'publishers' | 'subscribers' | null = sharded.length + classic.length ? 'publishers' : null;
  if (!by) {
    for (const u of users) {
      if (u.access.canSsubscribe !== u.access.canSubscribe) (u.access.canSsubscribe ? sharded : classic).push(u.userId);
    }
    if (sharded.length + classic.length) by = 'subscribers';
  }
  const style: PubsubStyle = sharded.length && !classic.length ? 'sharded' : classic.length && !sharded.length ? 'classic' : null;
  return { style, by, sharded, classic };
}

export function userNames(names: readonly string[]): string {
  const first = names.slice(0, 3).join(', ');
  return names.length > 3 ? `${first} and ${names.length - 3} more` : first;
}

export function styleVerb(by: 'publishers' | 'subscribers' | null, sharded: boolean, one: boolean): string {
  if (by === 'subscribers') return `subscribe${one ? 's' : ''} with ${sharded ? 'SSUBSCRIBE' : 'SUBSCRIBE'} only`;
  return `publish${one ? 'es' : ''} with ${sharded ? 'SPUBLISH' : 'PUBLISH'} only`;
}

/** The style hint shown while not live, and whether it is a warning. */
export function styleHint(users: readonly CacheUser[], kind: SubscriptionKind, canSsubscribe: boolean): { text: string; warning: boolean } {
  const st = pubsubStyle(users);
  const verb = (names: string[], sharded: boolean) => `${userNames(names)} ${styleVerb(st.by, sharded, names.length === 1)}`;
  if (st.style === 'sharded') {
    if (kind === 'sharded') return { text: l.shardedLike(verb(st.sharded, true)), warning: false };
    return { text: l.servicesSharded(verb(st.sharded, true), kind === 'channel' ? 'Channel' : 'Pattern', canSsubscribe), warning: true };
  }
  if (st.style === 'classic') {
    if (kind === 'sharded') return { text: l.servicesClassic(verb(st.classic, false)), warning: true };
    return { text: l.classicLike(verb(st.classic, false)), warning: false };
  }
  if (st.sharded.length) return { text: l.bothKinds(verb(st.sharded, true), verb(st.classic, false)), warning: false };
  return { text: l.cantTell, warning: false };
}

/** The status line of a live view. */
export function liveStatus(state: 'off' | 'starting' | 'live' | 'paused', count: number, dropped: number, limits: LiveLimits, rate: number): string {
  const parts: string[] = [];
  if (state === 'live') parts.push(l.live);
  if (state === 'paused') parts.push(l.paused);
  parts.push(dropped === 0 ? `${l.showingNewest(count)}${l.keeps(limits.maxMessages, limits.maxMiB)}` : `${l.showingNewest(count)} ${l.dropped(dropped)}`);
  if (state === 'live' || state === 'paused') parts.push(l.rate(rate));
  return parts.join(' · ');
}

export const rateText = (rate: number): string => (rate < 10 ? rate.toFixed(1) : String(Math.round(rate)));

/** "Latest": 1 to 500; anything else counts as 100. */
export function latestCount(text: string): number {
  const n = Number(text);
  return Number.isInteger(n) && n >= 1 && n <= 500 ? n : 100;
}

/** Entries of streams read at once as rows, oldest first by id. */
export function streamRows(read: { stream: string; answer: KeyAnswer }[], now: number): { rows: LiveMessage[]; notStreams: string[] } {
  const rows: LiveMessage[] = [];
  const notStreams: string[] = [];
  for (const { stream, answer } of read) {
    if (answer.body.kind !== 'stream') {
      notStreams.push(stream);
      continue;
    }
    for (const e of (answer.body.entries ?? []) as StreamEntry[]) {
      const size = e.fields.reduce((n, f) => n + f.field.size + f.value.size, 0);
      rows.push({ kind: 'entry', channel: stream, pattern: null, id: e.id, payload: null, fields: e.fields, size, receivedAt: e.timeMs ?? idMillis(e.id) ?? now });
    }
  }
  rows.sort((a, b) => compareIds(a.id ?? '0-0', b.id ?? '0-0'));
  return { rows, notStreams };
}

/** Literal key rules of users that may add to or read streams as a group: likely stream names. */
export function ruleStreams(users: readonly CacheUser[]): string[] {
  const out = new Set<string>();
  for (const u of users) {
    const w = u.access.writeCommands;
    if (!w.includes('xadd') && !w.includes('xreadgroup')) continue;
    for (const p of u.access.keyPatterns) if (!hasGlob(p)) out.add(p);
  }
  return [...out];
}

export type FoundSource = 'rules' | 'heard' | 'active' | 'shard';
export interface FoundChannel {
  kind: SubscriptionKind;
  name: string;
  count: number | null;
  sources: FoundSource[];
}

const SOURCE_LABEL: Record<FoundSource, string> = { rules: 'From access rules', heard: 'Heard', active: 'PUBSUB CHANNELS', shard: 'PUBSUB SHARDCHANNELS' };
const KIND_ORDER: Record<SubscriptionKind, number> = { channel: 0, pattern: 1, sharded: 2 };

/** Channel names found from the users' rules, by listening and by PUBSUB: one entry per kind and name. */
export function foundChannels(
  users: readonly CacheUser[],
  heard: readonly { name: string; messages: number }[],
  active: readonly string[],
  shard: readonly string[],
): FoundChannel[] {
  const style = pubsubStyle(users).style;
  const all = new Map<string, FoundChannel>();
  const add = (kind: SubscriptionKind, name: string, source: FoundSource, count: number | null = null) => {
    const key = `${kind}\u0000${name}`;
    const was = all.get(key) ?? { kind, name, count: null, sources: [] };
    all.set(key, { ...was, count: count ?? was.count, sources: was.sources.includes(source) ? was.sources : [...was.sources, source] });
  };
  for (const u of users) for (const p of u.access.channelPatterns) add(hasGlob(p) ? 'pattern' : style === 'sharded' ? 'sharded' : 'channel', p, 'rules');
  for (const h of heard) add('channel', h.name, 'heard', h.messages);
  for (const a of active) add('channel', a, 'active');
  for (const s of shard) add('sharded', s, 'shard');
  return [...all.values()].sort(
    (a, b) => (a.count === null ? 1 : 0) - (b.count === null ? 1 : 0) || (b.count ?? 0) - (a.count ?? 0) || KIND_ORDER[a.kind] - KIND_ORDER[b.kind] || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0),
  );
}

export const PUBLISH_SUGGESTIONS_MAX = 200;

/** Channel names offered when publishing: recent channels and shard channels, then the users' literal
 * rule channels, then the channels heard while listening; each name once. */
export function publishSuggestions(recents: Recents, users: readonly CacheUser[], heard: readonly { name: string }[]): string[] {
  const out = new Set<string>([...recents.channel, ...recents.shardChannel]);
  for (const u of users) for (const p of u.access.channelPatterns) if (!hasGlob(p)) out.add(p);
  for (const h of heard) out.add(h.name);
  return [...out].slice(0, PUBLISH_SUGGESTIONS_MAX);
}

export function foundTitle(f: FoundChannel): string {
  const what = f.kind === 'pattern' ? 'a pattern' : f.kind === 'sharded' ? 'a sharded channel' : 'a channel';
  return `Add as ${what} · ${f.sources.map((s) => SOURCE_LABEL[s]).join(', ')}`;
}
