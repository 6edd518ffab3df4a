import { describe, expect, it } from 'vitest';
import { appendPage, followSpan, GENERAL_QUICK_FILTERS, mergeFollow, moreLimit, noticeText, pageNotice, quickFilterPattern, type SearchEvent } from './logSearch';

const ev = (id: string, timestamp: number): SearchEvent => ({ eventId: id, timestamp, message: id });
const ids = (list: readonly SearchEvent[] | null) => list?.map((e) => e.eventId) ?? null;

describe('quick filters', () => {
  const errors = GENERAL_QUICK_FILTERS[0];
  it.each([
    { current: '', want: errors.pattern },
    { current: 'timeout', want: errors.pattern },
    { current: `  ${errors.pattern} `, want: '' },
  ])('a click with "$current" applies "$want"', ({ current, want }) => {
    expect(quickFilterPattern(errors, current)).toBe(want);
  });
  it('offers the three general filters', () => {
    expect(GENERAL_QUICK_FILTERS.map((f) => f.id)).toEqual(['errors', 'warnings', 'json-errors']);
    expect(GENERAL_QUICK_FILTERS[2].pattern).toBe('{ $.level = "error" || $.level = "ERROR" }');
  });
});

describe('page notices', () => {
  it.each([
    { answer: { limited: true, partialScan: false }, newestFirst: false, want: 'limited' },
    { answer: { limited: true, partialScan: false }, newestFirst: true, want: null },
    { answer: { limited: false, partialScan: true }, newestFirst: true, want: 'partial' },
    { answer: { limited: true, partialScan: true }, newestFirst: true, want: 'partial' },
    { answer: {}, newestFirst: false, want: null },
  ])('$answer newest first $newestFirst → $want', ({ answer, newestFirst, want }) => {
    expect(pageNotice(answer, newestFirst)).toBe(want);
  });
  it.each([
    { notice: 'limited' as const, count: 1200, want: 'Showing 1,200 matching events; more match in this range. Load more, narrow the pattern or shorten the range.' },
    { notice: 'capped' as const, count: 10000, want: 'Showing the 10,000-event maximum Calderix keeps loaded. Narrow the pattern or shorten the range to see the rest.' },
  ])('$notice text', ({ notice, count, want }) => {
    expect(noticeText(notice, count)).toBe(want);
  });
});

describe('loading more', () => {
  it.each([
    { loaded: 0, pageSize: 500, want: 500 },
    { loaded: 9800, pageSize: 500, want: 200 },
    { loaded: 10000, pageSize: 500, want: 0 },
  ])('$loaded loaded, page $pageSize → $want', ({ loaded, pageSize, want }) => {
    expect(moreLimit(loaded, pageSize)).toBe(want);
  });

  it.each([
    { name: 'below the cap keeps the token', loaded: 2, events: 1, token: 't', want: { count: 3, token: 't', notice: null } },
    { name: 'the cap with a token is capped', loaded: 3, events: 2, token: 't', want: { count: 5, token: null, notice: 'capped' } },
    { name: 'events cut at the cap are capped', loaded: 4, events: 3, token: null, want: { count: 5, token: null, notice: 'capped' } },
    { name: 'the cap reached exactly at the end is not', loaded: 3, events: 2, token: null, want: { count: 5, token: null, notice: null } },
  ])('$name', ({ loaded, events, token, want }) => {
    const have = Array.from({ length: loaded }, (_, i) => ev(`a${i}`, i));
    const page = Array.from({ length: events }, (_, i) => ev(`b${i}`, i));
    const out = appendPage(have, { events: page, nextToken: token }, true, 5);
    expect({ count: out.events.length, token: out.nextToken, notice: out.notice }).toEqual(want);
  });
});

describe('follow', () => {
  it.each([
    { name: 'from the newest shown', loaded: [ev('a', 50), ev('b', 70)], start: 10, want: 70 },
    { name: 'from the search start when nothing is newer', loaded: [ev('a', 5)], start: 10, want: 10 },
    { name: 'from the search start with nothing shown', loaded: [], start: 10, want: 10 },
  ])('span $name', ({ loaded, start, want }) => {
    expect(followSpan(loaded, start, 99)).toEqual({ startTime: want, endTime: 99 });
  });

  it.each([
    { name: 'nothing new and nothing old keeps the list', loaded: [ev('b', 20), ev('a', 10)], fresh: [ev('b', 20)], start: 0, newestFirst: true, want: null },
    { name: 'newer events go on top, newest first', loaded: [ev('b', 20), ev('a', 10)], fresh: [ev('b', 20), ev('c', 30), ev('d', 40)], start: 0, newestFirst: true, want: ['d', 'c', 'b', 'a'] },
    { name: 'events older than the new start leave', loaded: [ev('b', 20), ev('a', 10)], fresh: [], start: 15, newestFirst: true, want: ['b'] },
    { name: 'oldest first appends', loaded: [ev('a', 10), ev('b', 20)], fresh: [ev('c', 30)], start: 0, newestFirst: false, want: ['a', 'b', 'c'] },
  ])('$name', ({ loaded, fresh, start, newestFirst, want }) => {
    expect(ids(mergeFollow(loaded, fresh, start, newestFirst))).toEqual(want);
  });

  it.each([
    { newestFirst: true, want: ['d', 'c', 'b'] },
    { newestFirst: false, want: ['b', 'c', 'd'] },
  ])('the cap keeps the newest (newest first $newestFirst)', ({ newestFirst, want }) => {
    const loaded = newestFirst ? [ev('b', 20), ev('a', 10)] : [ev('a', 10), ev('b', 20)];
    expect(ids(mergeFollow(loaded, [ev('c', 30), ev('d', 40)], 0, newestFirst, 3))).toEqual(want);
  });
});
