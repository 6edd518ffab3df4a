// Reading one log stream page by page: newest first, older pages added below with the backward
// token, newer ones on top with the forward token, never more than 10,000 events kept.

import { SEARCH_EVENT_CAP } from '../../components/log/logText';

export const STREAM_PAGE = 200;

export interface StreamEvent {
  timestamp: number;
  ingestionTime?: number | null;
  message: string;
}

/** A GetLogEvents page as the back end answers it: events oldest first. */
export interface StreamPage {
  events: StreamEvent[];
  nextBackwardToken: string | null;
  nextForwardToken: string | null;
}

export interface StreamReading {
  /** Newest first. */
  events: StreamEvent[];
  backward: string | null;
  forward: string | null;
  /** Set when the 10,000-event maximum ended the older pages. */
  capped: boolean;
}

const newestFirst = (events: readonly StreamEvent[]) => [...events].reverse();

/** The first read: the newest page; its backward token counts only when events came back. */
export function firstRead(page: StreamPage): StreamReading {
  return { events: newestFirst(page.events), backward: page.events.length ? page.nextBackwardToken : null, forward: page.nextForwardToken, capped: false };
}

/** The limit of the next older page, or 0 when no older page may be read. */
export function olderLimit(r: StreamReading, cap = SEARCH_EVENT_CAP): number {
  if (!r.backward || r.events.length >= cap) return 0;
  return Math.min(STREAM_PAGE, cap - r.events.length);
}

/** An older page added below; the backward token ends on an empty page, a repeated token or the cap. */
export function olderRead(r: StreamReading, page: StreamPage, cap = SEARCH_EVENT_CAP): StreamReading {
  const events = [...r.events, ...newestFirst(page.events)].slice(0, cap);
  const capped = events.length >= cap;
  const ended = !page.events.length || !page.nextBackwardToken || page.nextBackwardToken === r.backward || capped;
  return { ...r, events, backward: ended ? null : page.nextBackwardToken, capped };
}

/** A newer page added on top (null when it brought nothing); the list keeps the newest 10,000. */
export function newerRead(r: StreamReading, page: StreamPage, cap = SEARCH_EVENT_CAP): StreamReading | null {
  if (!page.events.length) return null;
  return { ...r, events: [...newestFirst(page.events), ...r.events].slice(0, cap), forward: page.nextForwardToken ?? r.forward };
}
