// The network panel's model: merging polled pages, tones and texts of an entry, filtering, and
// the stored sizes and memory limit. No React here.
import { formatBytes } from '../lib/format';
import { readSetting } from '../lib/storage';
import type { Tone } from '../kit/tone';
import { networkMessages as m } from './messages';

export interface NetworkEntry {
  id: number;
  rev: number;
  startedAt: number;
  method: string;
  url: string;
  host: string;
  path: string;
  query: string | null;
  service: string | null;
  region: string | null;
  operation: string | null;
  attempt: number | null;
  invocationId: string | null;
  requestBodyNote: string | null;
  requestSize: number | null;
  state: 'pending' | 'done' | 'error' | string;
  status: number | null;
  requestId: string | null;
  ttfbMs: number | null;
  durationMs: number | null;
  responseBodyNote: string | null;
  responseSize: number;
  error: string | null;
}

export interface NetworkEntryDetails extends NetworkEntry {
  requestHeaders: [string, string][];
  responseHeaders: [string, string][];
  requestBody: string | null;
  responseBody: string | null;
}

export interface NetworkLogPage {
  entries: NetworkEntry[];
  rev: number;
  oldestId: number;
  usedBytes: number;
  limitBytes: number;
}

export interface NetworkListState {
  /** Oldest first, by id. */
  entries: NetworkEntry[];
  rev: number;
  used: number;
  limit: number;
}

export const EMPTY_LIST: NetworkListState = { entries: [], rev: 0, used: 0, limit: 0 };

/** The list after one poll's answer: entries replaced or added by id, those below oldestId dropped. */
export function mergePage(state: NetworkListState, page: NetworkLogPage): NetworkListState {
  const usage = { rev: page.rev, used: page.usedBytes, limit: page.limitBytes };
  if (page.limitBytes === 0) return { entries: [], ...usage };
  const byId = new Map(state.entries.map((e) => [e.id, e]));
  for (const e of page.entries) byId.set(e.id, e);
  const entries = [...byId.values()].filter((e) => e.id >= page.oldestId).sort((a, b) => a.id - b.id);
  return { entries, ...usage };
}

export function entryTone(e: Pick<NetworkEntry, 'state' | 'status'>): Tone {
  if (e.state === 'pending') return 'muted';
  if (e.state === 'error' || (e.status ?? 0) >= 400) return 'danger';
  if ((e.status ?? 0) >= 300) return 'warning';
  return 'success';
}

export function statusText(e: Pick<NetworkEntry, 'state' | 'status'>): string {
  if (e.status !== null && e.status !== undefined) return String(e.status);
  return e.state === 'pending' ? m.pending : m.failed;
}

/** "<n> ms" below a second, "<s.ss> s" from then on, "—" when absent. */
export function durationText(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return m.absent;
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(2)} s`;
}

export function timeText(e: Pick<NetworkEntry, 'state' | 'durationMs' | 'ttfbMs'>): string {
  if (e.state === 'pending') return '…';
  return durationText(e.durationMs ?? e.ttfbMs);
}

export function serviceText(e: Pick<NetworkEntry, 'service' | 'host'>): string {
  return e.service ?? e.host.split('.')[0];
}

export function hostPathText(e: Pick<NetworkEntry, 'host' | 'path' | 'query'>): string {
  return e.host + e.path + (e.query ? `?${e.query}` : '');
}

export type ShowChoice = 'all' | 'errors' | 'pending';

/** Newest first, by the "Show" choice and the filter text. */
export function visibleEntries(entries: readonly NetworkEntry[], show: ShowChoice, filter: string): NetworkEntry[] {
  const needle = filter.trim().toLowerCase();
  return entries
    .filter((e) => (show === 'errors' ? entryTone(e) === 'danger' : show === 'pending' ? e.state === 'pending' : true))
    .filter((e) => {
      if (!needle) return true;
      const fields = [e.url, e.service, e.operation, e.method, e.status === null ? null : String(e.status), e.requestId, e.error];
      return fields.some((f) => f !== null && f !== undefined && f.toLowerCase().includes(needle));
    })
    .reverse();
}

export function countText(shown: number, total: number): string {
  return shown === total ? m.count(total) : m.shownOf(shown, total);
}

export function usageText(used: number, limit: number): string | null {
  return limit > 0 ? m.usage(formatBytes(used), formatBytes(limit)) : null;
}

/** The language of a body's view: by content type, else by its first character. */
export function bodyLanguage(contentType: string, body: string): 'json' | 'xml' | 'text' {
  const start = body.trimStart();
  if (contentType.includes('json') || start.startsWith('{') || start.startsWith('[')) return 'json';
  if (contentType.includes('xml') || start.startsWith('<')) return 'xml';
  return 'text';
}

export function headerValue(headers: readonly [string, string][], name: string): string {
  return headers.find(([n]) => n.toLowerCase() === name)?.[1] ?? '';
}

// ---- stored settings ----------------------------------------------------------------------

export const LIMIT_KEY = 'calderix_network_log_limit';
export const HEIGHT_KEY = 'calderix_network_panel_height';
export const DETAILS_WIDTH_KEY = 'calderix_network_details_width';
const MIB = 1024 * 1024;
export const DEFAULT_LIMIT = 5 * MIB;
export const LIMIT_CHOICES = [0, 5 * MIB, 25 * MIB, 50 * MIB, 100 * MIB, 1024 * MIB] as const;
export const DEFAULT_HEIGHT = 300;
export const MIN_HEIGHT = 160;
export const DEFAULT_DETAILS_WIDTH = 460;

/** The stored memory limit; anything but a non-negative integer reads as the default. */
export function storedLimit(text: string | null = readSetting(LIMIT_KEY)): number {
  if (text === null || !/^\d+$/.test(text.trim())) return DEFAULT_LIMIT;
  const n = Number(text.trim());
  return Number.isSafeInteger(n) ? n : DEFAULT_LIMIT;
}

export function storedHeight(text: string | null = readSetting(HEIGHT_KEY)): number {
  const n = Number(text);
  return text !== null && Number.isFinite(n) && n >= MIN_HEIGHT ? n : DEFAULT_HEIGHT;
}

export function clampHeight(height: number, windowHeight: number): number {
  return Math.max(MIN_HEIGHT, Math.min(height, windowHeight - MIN_HEIGHT));
}
