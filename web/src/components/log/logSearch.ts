// The pure half of a log search: the quick filters offered above results, which notice a page
// answer earns, appending pages up to the event cap, and merging the newer events a follow step
// fetched into what is shown.

import { SEARCH_EVENT_CAP } from './logText';

export interface QuickFilter {
  id: string;
  label: string;
  pattern: string;
  hint: string;
}

/** Quick filters for Lambda function logs. */
export const LAMBDA_QUICK_FILTERS: readonly QuickFilter[] = [
  { id: 'errors', label: 'Errors', pattern: '?ERROR ?Exception ?Traceback', hint: 'Lines containing ERROR, Exception or Traceback' },
  { id: 'timeouts', label: 'Timeouts', pattern: '"Task timed out"', hint: 'Invocations that hit the function timeout' },
  { id: 'cold', label: 'Cold starts', pattern: '"Init Duration"', hint: 'REPORT lines that include an init phase' },
  { id: 'crashes', label: 'Throttles / OOM', pattern: '?"Runtime exited" ?"out of memory"', hint: 'Runtime crashes and out-of-memory exits' },
  { id: 'reports', label: 'Reports', pattern: '"REPORT RequestId"', hint: 'One summary line per invocation' },
];

/** Quick filters for log groups and container logs. */
export const GENERAL_QUICK_FILTERS: readonly QuickFilter[] = [
  { id: 'errors', label: 'Errors', pattern: '?ERROR ?Error ?error ?Exception ?Traceback ?panic', hint: 'Lines containing an error level, an exception or a panic' },
  { id: 'warnings', label: 'Warnings', pattern: '?WARN ?WARNING ?warn ?warning', hint: 'Lines containing a warning level' },
  { id: 'json-errors', label: 'JSON errors', pattern: '{ $.level = "error" || $.level = "ERROR" }', hint: 'Structured JSON logs whose level is error' },
];

/** The examples of the filter pattern help; clicking one puts it into the input. */
export const FILTER_PATTERN_EXAMPLES: readonly { pattern: string; meaning: string }[] = [
  { pattern: 'ERROR', meaning: 'Lines containing the term ERROR (case-sensitive)' },
  { pattern: '?ERROR ?Exception', meaning: 'Lines containing either term' },
  { pattern: '"Task timed out"', meaning: 'An exact phrase; quote anything with spaces or symbols' },
  { pattern: 'ERROR -healthcheck', meaning: 'ERROR but not healthcheck' },
  { pattern: '{ $.level = "error" }', meaning: 'Structured JSON logs where level is error' },
];

/** The pattern a quick filter's click applies: its own, or none when it is already the pattern. */
export function quickFilterPattern(filter: QuickFilter, current: string): string {
  return current.trim() === filter.pattern ? '' : filter.pattern;
}

export interface SearchEvent {
  eventId?: string;
  timestamp: number;
  message: string;
  ingestionTime?: number;
  logStreamName?: string;
  logGroupIdentifier?: string;
}

export type SearchNotice = 'limited' | 'partial' | 'capped' | null;

/** The notice a page answer earns: more matches than one page (oldest first only), or a scan that stopped early. */
export function pageNotice(answer: { limited?: boolean; partialScan?: boolean }, newestFirst: boolean): SearchNotice {
  if (answer.limited && !newestFirst) return 'limited';
  if (answer.partialScan) return 'partial';
  return null;
}

/** How many events the next page may bring, or 0 when no more may be loaded. */
export function moreLimit(loaded: number, pageSize: number, cap = SEARCH_EVENT_CAP): number {
  return Math.max(0, Math.min(pageSize, cap - loaded));
}

/** A further page appended up to the cap; at the cap the token ends, with "capped" when more was there. */
export function appendPage<E>(
  loaded: readonly E[],
  answer: { events: readonly E[]; nextToken: string | null; limited?: boolean; partialScan?: boolean },
  newestFirst: boolean,
  cap = SEARCH_EVENT_CAP,
): { events: E[]; nextToken: string | null; notice: SearchNotice } {
  const room = Math.max(0, cap - loaded.length);
  const events = [...loaded, ...answer.events.slice(0, room)];
  const cut = answer.events.length > room;
  if (events.length >= cap) return { events, nextToken: null, notice: answer.nextToken || cut ? 'capped' : null };
  return { events, nextToken: answer.nextToken, notice: pageNotice(answer, newestFirst) };
}

/** The span a follow step reads: from the newest event shown (or the search's start) to the range's new end. */
export function followSpan(loaded: readonly SearchEvent[], executedStart: number, newEnd: number): { startTime: number; endTime: number } {
  let newest = executedStart;
  for (const e of loaded) if (e.timestamp > newest) newest = e.timestamp;
  return { startTime: newest, endTime: newEnd };
}

/**
 * The list after a follow step: events already shown are not added twice, events older than the
 * range's new start leave. Null when nothing changed. `fresh` comes oldest first.
 */
export function mergeFollow(
  loaded: readonly SearchEvent[],
  fresh: readonly SearchEvent[],
  newStart: number,
  newestFirst: boolean,
  cap = SEARCH_EVENT_CAP,
): SearchEvent[] | null {
  const known = new Set(loaded.map((e) => e.eventId).filter((id): id is string => !!id));
  const added = fresh.filter((e) => !e.eventId || !known.has(e.eventId));
  const kept = loaded.filter((e) => e.timestamp >= newStart);
  if (added.length === 0 && kept.length === loaded.length) return null;
  if (newestFirst) return [...[...added].reverse(), ...kept].slice(0, cap);
  const all = [...kept, ...added];
  return all.slice(Math.max(0, all.length - cap));
}

/** The sentence of a notice, with the number of events shown. */
export function noticeText(notice: Exclude<SearchNotice, null>, count: number): string {
  const n = count.toLocaleString();
  if (notice === 'limited') return `Showing ${n} matching events; more match in this range. Load more, narrow the pattern or shorten the range.`;
  if (notice === 'partial') return 'CloudWatch has not finished scanning this range. Results so far are shown; load more to keep scanning.';
  return `Showing the ${n}-event maximum Calderix keeps loaded. Narrow the pattern or shorten the range to see the rest.`;
}
