// The texts and small choices of the Lambda log search that depend on what was searched and what
// came back: the empty state, the status bar, and when an invocation offers all of its lines.

import { SEARCH_EVENT_CAP } from '../../components/log/logText';
import type { InvocationGroup } from './invocations';

export const searchTexts = {
  hint: (zone: string) => `All streams in the log group · grouped by invocation · times shown in ${zone}`,
  requestIdLabel: 'Request ID',
  clearRequestId: 'Clear request ID',
  clearFilters: 'Clear filters',
  search: 'Search',
  searching: 'Searching the log group…',
  loadMore: 'Load more',
  eventLimit: '10,000-event limit',
  endOfResults: 'End of results',
  showAll: 'Show all lines for this invocation',
  noMatch: { title: 'No matching log events', description: 'Try a broader pattern, another quick filter or a longer time range.' },
  noEvents: { title: 'No log events in this range', description: 'Choose a longer time range or invoke the function.' },
} as const;

/** What was searched: a pattern, a request ID, or both. */
export interface SearchedFor {
  filterPattern: string;
  requestId: string;
}

export function isFiltered(q: SearchedFor | null): boolean {
  return !!q && (q.filterPattern.trim() !== '' || q.requestId.trim() !== '');
}

export function emptyText(q: SearchedFor | null): { title: string; description: string } {
  return isFiltered(q) ? searchTexts.noMatch : searchTexts.noEvents;
}

/** "<n> events · <k> invocations", with " · filtered" when a pattern or request ID was used. */
export function searchStatus(events: number, groups: readonly Pick<InvocationGroup, 'id'>[], q: SearchedFor | null): string {
  const k = groups.filter((g) => g.id !== 'other').length;
  const base = `${events.toLocaleString('en-US')} ${events === 1 ? 'event' : 'events'} · ${k.toLocaleString('en-US')} ${k === 1 ? 'invocation' : 'invocations'}`;
  return isFiltered(q) ? `${base} · filtered` : base;
}

/** The end of the status bar: a "Load more" button while a token is left, else why the list ends. */
export function searchEnd(nextToken: string | null, events: number, cap = SEARCH_EVENT_CAP): 'more' | string {
  if (nextToken) return 'more';
  return events >= cap ? searchTexts.eventLimit : searchTexts.endOfResults;
}

/** An invocation offers all its lines unless it has no request ID or the search is already for it. */
export function offersAllLines(group: Pick<InvocationGroup, 'id'>, q: SearchedFor | null): boolean {
  return group.id !== 'other' && group.id !== (q?.requestId.trim() ?? '');
}
