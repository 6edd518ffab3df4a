import { readJsonSetting, writeSetting } from '../../lib/storage';
import { TIME_PRESETS } from '../../controls/timeRange';

// The Logs workspace's rules: the group list's pages and searches, and its saved state: favourites
// of Insights queries and filter patterns, and the draft of the last query and search pattern
// kept per profile and region.

export const LOGS_FAVOURITES_KEY = 'calderix_logs_favourites';
export const DEFAULT_QUERY = 'fields @timestamp, @message, @logStream\n| sort @timestamp desc\n| limit 100';

/** The most log groups the list holds; past it the user narrows by a search. */
export const GROUP_LIMIT = 5000;

/** The list after a page: a first page replaces it, a further one is appended; never past the limit. */
export function withGroupPage<T>(old: readonly T[] | null, page: readonly T[], appended: boolean): T[] {
  const all = appended && old ? [...old, ...page] : [...page];
  return all.length > GROUP_LIMIT ? all.slice(0, GROUP_LIMIT) : all;
}

/** "Load more log groups" is offered while AWS has more, the list is below its limit and nothing failed. */
export function canLoadMoreGroups(count: number, nextToken: string | null, failed: boolean): boolean {
  return !!nextToken && !failed && count < GROUP_LIMIT;
}

export interface LogGroup extends GroupDetails {
  name: string;
  arn: string;
}

export interface GroupsPage {
  groups: LogGroup[];
  nextToken: string | null;
  partialFields: boolean;
  /** The region the listing used (the profile's when the page names none). */
  region?: string;
}

/** The search AWS runs over the groups: a name prefix, a pattern anywhere in the name, or none. */
export type AwsSearch = { prefix: string } | { pattern: string } | null;

/** What the filter field asks of AWS on Enter: text starting with "/" is a prefix, other text a pattern. */
export function awsSearchFor(text: string): AwsSearch {
  const t = text.trim();
  return !t ? null : t.startsWith('/') ? { prefix: t } : { pattern: t };
}

export function awsSearchText(search: AwsSearch): string | null {
  return search ? ('prefix' in search ? search.prefix : search.pattern) : null;
}

/** The loaded groups the filter field's text matches; the text of the search AWS ran shows them all. */
export function loadedMatches(groups: LogGroup[], text: string, searched: string | null): LogGroup[] {
  const t = text.trim().toLowerCase();
  if (!t || t === searched?.toLowerCase()) return groups;
  return groups.filter((g) => g.name.toLowerCase().includes(t));
}

/** A group's ARN from the form of any known one: everything up to ":log-group:", then the name. */
export function arnLike(groups: LogGroup[], name: string): string {
  const known = groups.find((g) => g.arn.includes(':log-group:'));
  return known ? `${known.arn.slice(0, known.arn.indexOf(':log-group:') + ':log-group:'.length)}${name}` : '';
}

export type FavouriteKind = 'insights' | 'filter';
export type FavouriteView = 'search' | 'tail';

export interface GroupsScope {
  profile: string;
  region: string;
  logGroups: string[];
}

export interface LogsFavourite {
  id: string;
  kind: FavouriteKind;
  text: string;
  timeRange?: string;
  view?: FavouriteView;
  label?: string;
  scope: 'any' | GroupsScope;
}

const PRESET_KEYS = new Set(TIME_PRESETS.map((p) => p.key));
const isText = (v: unknown, min: number, max: number): v is string => typeof v === 'string' && v.length >= min && v.length <= max;

/** One stored favourite, or undefined when it breaks a rule (it is then dropped). */
export function parseFavourite(value: unknown): LogsFavourite | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const v = value as Record<string, unknown>;
  if (!isText(v.id, 1, 128) || (v.kind !== 'insights' && v.kind !== 'filter') || !isText(v.text, 1, 10_000)) return undefined;
  if (v.timeRange !== undefined && !(typeof v.timeRange === 'string' && PRESET_KEYS.has(v.timeRange))) return undefined;
  if (v.view !== undefined && !(v.kind === 'filter' && (v.view === 'search' || v.view === 'tail'))) return undefined;
  if (v.label !== undefined && !isText(v.label, 1, 80)) return undefined;
  let scope: LogsFavourite['scope'];
  if (v.scope === 'any') scope = 'any';
  else {
    const s = (v.scope && typeof v.scope === 'object' ? v.scope : null) as Record<string, unknown> | null;
    if (!s || !isText(s.profile, 1, 128) || typeof s.region !== 'string' || !Array.isArray(s.logGroups)) return undefined;
    const logGroups = s.logGroups.filter((g): g is string => isText(g, 1, 512));
    if (!logGroups.length) return undefined;
    scope = { profile: s.profile, region: s.region, logGroups };
  }
  return {
    id: v.id,
    kind: v.kind,
    text: v.text,
    ...(v.timeRange !== undefined ? { timeRange: v.timeRange as string } : {}),
    ...(v.view !== undefined ? { view: v.view as FavouriteView } : {}),
    ...(v.label !== undefined ? { label: v.label as string } : {}),
    scope,
  };
}

export function parseFavourites(value: unknown): LogsFavourite[] {
  return Array.isArray(value) ? value.map(parseFavourite).filter((f): f is LogsFavourite => !!f) : [];
}

export function readFavourites(): LogsFavourite[] {
  return readJsonSetting(LOGS_FAVOURITES_KEY, [], parseFavourites);
}

export function writeFavourites(list: readonly LogsFavourite[]): void {
  writeSetting(LOGS_FAVOURITES_KEY, JSON.stringify(list));
}

type Comparable = Pick<LogsFavourite, 'kind' | 'text' | 'scope'>;

/** Same kind and trimmed text, and either is for any group or both name the same groups. */
export function sameFavourite(a: Comparable, b: Comparable): boolean {
  if (a.kind !== b.kind || a.text.trim() !== b.text.trim()) return false;
  if (a.scope === 'any' || b.scope === 'any') return true;
  if (a.scope.profile !== b.scope.profile || a.scope.region !== b.scope.region) return false;
  const left = [...new Set(a.scope.logGroups)].sort();
  const right = [...new Set(b.scope.logGroups)].sort();
  return left.length === right.length && left.every((g, i) => g === right[i]);
}

export function favouriteType(f: Pick<LogsFavourite, 'kind' | 'view'>): string {
  return f.kind === 'insights' ? 'Insights' : f.view === 'tail' ? 'Tail filter' : 'Filter';
}

/** "<type> · <first line> · <where>". */
export function favouriteTitle(f: LogsFavourite): string {
  const line = f.text.split('\n').map((l) => l.trim()).find((l) => l) ?? '';
  const cut = line.length > 60 ? `${line.slice(0, 59)}…` : line;
  const where = f.scope === 'any' ? 'any log group' : f.scope.logGroups.length > 1 ? `${f.scope.logGroups[0]} +${f.scope.logGroups.length - 1}` : f.scope.logGroups[0];
  return `${favouriteType(f)} · ${cut} · ${where}`;
}

/** Adds the favourite unless a same one exists. */
export function addFavourite(list: readonly LogsFavourite[], f: LogsFavourite): LogsFavourite[] {
  return list.some((x) => sameFavourite(x, f)) ? [...list] : [...list, f];
}

/** Removes every favourite the same as this one. */
export function removeSame(list: readonly LogsFavourite[], f: Comparable): LogsFavourite[] {
  return list.filter((x) => !sameFavourite(x, f));
}

export function renameFavourite(list: readonly LogsFavourite[], id: string, label: string): LogsFavourite[] {
  const t = label.trim().slice(0, 80);
  return list.map((f) => {
    if (f.id !== id) return f;
    const { label: _old, ...rest } = f;
    void _old;
    return t ? { ...rest, label: t } : rest;
  });
}

/** Where a favourite opens: its own scope, or for "any" the groups worked on (none: null). */
export type FavouriteTarget =
  | { kind: 'profileMissing'; profile: string }
  | { kind: 'switch'; profile: string; region: string; groups: string[] }
  | { kind: 'here'; groups: string[] }
  | { kind: 'noGroups' };

export function favouriteTarget(f: LogsFavourite, current: { profile: string; region: string; profiles: readonly string[] | undefined; worked: readonly string[] }): FavouriteTarget {
  if (f.scope === 'any') return current.worked.length ? { kind: 'here', groups: [...current.worked] } : { kind: 'noGroups' };
  if (current.profiles && !current.profiles.includes(f.scope.profile)) return { kind: 'profileMissing', profile: f.scope.profile };
  if (f.scope.profile !== current.profile || f.scope.region !== current.region) return { kind: 'switch', profile: f.scope.profile, region: f.scope.region, groups: f.scope.logGroups };
  return { kind: 'here', groups: f.scope.logGroups };
}

// ---- drafts ------------------------------------------------------------------------------

export interface LogsDraft {
  query: string;
  filter: string;
}

export function draftKey(profile: string, region: string): string {
  return `calderix.logs.draft.${profile}.${region || 'default'}`;
}

function parseDraft(value: unknown): LogsDraft | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const v = value as Record<string, unknown>;
  return { query: typeof v.query === 'string' ? v.query : DEFAULT_QUERY, filter: typeof v.filter === 'string' ? v.filter : '' };
}

export function readDraft(profile: string, region: string): LogsDraft {
  return readJsonSetting(draftKey(profile, region), { query: DEFAULT_QUERY, filter: '' }, parseDraft);
}

export function writeDraft(profile: string, region: string, draft: LogsDraft): void {
  writeSetting(draftKey(profile, region), JSON.stringify(draft));
}

export const DRAFT_DELAY_MS = 500;

/**
 * Writes drafts a moment after the last edit, always to the scope the edited text was loaded
 * for: a switch of profile or region first flushes the pending write to the old scope.
 */
export interface DraftTimers {
  set: (run: () => void, ms: number) => ReturnType<typeof setTimeout>;
  clear: (timer: ReturnType<typeof setTimeout>) => void;
}

// Called as plain functions: the browser's timers refuse another `this`.
const windowTimers: DraftTimers = { set: (run, ms) => setTimeout(run, ms), clear: (timer) => clearTimeout(timer) };

export function draftWriter(delayMs = DRAFT_DELAY_MS, timers: DraftTimers = windowTimers) {
  let pending: { profile: string; region: string; draft: LogsDraft; timer: ReturnType<typeof setTimeout> } | null = null;
  const flush = () => {
    if (!pending) return;
    const p = pending;
    pending = null;
    timers.clear(p.timer);
    writeDraft(p.profile, p.region, p.draft);
  };
  return {
    edit(profile: string, region: string, draft: LogsDraft) {
      if (pending && (pending.profile !== profile || pending.region !== region)) flush();
      if (pending) timers.clear(pending.timer);
      pending = { profile, region, draft, timer: timers.set(flush, delayMs) };
    },
    flush,
  };
}

// ---- open requests -------------------------------------------------------------------------

export type LogsOpen =
  | { kind: 'favourite'; id: string }
  | { kind: 'stream'; group: string; stream: string }
  | { kind: 'group'; group: string };

/**
 * What an open request asks for: "favourite:<id>", "stream:<group>|<stream>" (the first "|" ends
 * the group: group names never hold one), "group:<name>" or a bare group name. Null when it
 * names nothing.
 */
export function parseOpenRequest(id: string): LogsOpen | null {
  if (id.startsWith('favourite:')) {
    const fid = id.slice('favourite:'.length);
    return fid ? { kind: 'favourite', id: fid } : null;
  }
  if (id.startsWith('stream:')) {
    const rest = id.slice('stream:'.length);
    const bar = rest.indexOf('|');
    const group = bar < 0 ? rest : rest.slice(0, bar);
    const stream = bar < 0 ? '' : rest.slice(bar + 1);
    if (!group) return null;
    return stream ? { kind: 'stream', group, stream } : { kind: 'group', group };
  }
  const group = id.startsWith('group:') ? id.slice('group:'.length) : id;
  return group ? { kind: 'group', group } : null;
}

// ---- the open group's summary --------------------------------------------------------------

export interface GroupDetails {
  storedBytes: number | null;
  retentionDays: number | null;
  logGroupClass: string | null;
  creationTime?: number | null;
  kmsKeyId?: string | null;
}

/** Whether the group's details were read: a list page of a pattern search leaves them out. */
export function detailsKnown(g: GroupDetails): boolean {
  return g.storedBytes !== null || g.retentionDays !== null || g.logGroupClass !== null;
}

export function retentionWords(days: number | null): string {
  return days === null ? 'Never expires' : `${days} ${days === 1 ? 'day' : 'days'}`;
}

export function classWords(logGroupClass: string): string {
  return logGroupClass === 'INFREQUENT_ACCESS' ? 'Infrequent access' : logGroupClass === 'STANDARD' ? 'Standard' : logGroupClass;
}

/** The summary strip of the open group; "—" for what is not known, "Selected" when several are worked on. */
export function groupSummary(g: GroupDetails, worked: number, size: (bytes: number | null) => string, date: (ms: number) => string): { label: string; value: string }[] {
  const known = detailsKnown(g);
  const items = [
    { label: 'Size', value: known ? size(g.storedBytes) : '—' },
    { label: 'Retention', value: known ? retentionWords(g.retentionDays) : '—' },
    { label: 'Created', value: g.creationTime ? date(g.creationTime) : '—' },
    { label: 'Class', value: g.logGroupClass ? classWords(g.logGroupClass) : '—' },
    { label: 'KMS', value: g.kmsKeyId ? g.kmsKeyId : known ? 'AWS owned key' : '—' },
  ];
  if (worked > 1) items.push({ label: 'Selected', value: `${worked} groups` });
  return items;
}
