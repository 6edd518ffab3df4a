import { useEffect, useRef, type ReactNode } from 'react';
import TimeRangePicker, { type TimeRange } from '../../controls/TimeRangePicker';
import { LogLine } from '../../components/log/LogLine';
import { FilterPatternInput, QuickFilters, SearchNotices, useLogSearch } from '../../components/log/LogSearchControls';
import { GENERAL_QUICK_FILTERS } from '../../components/log/logSearch';
import { SEARCH_EVENT_CAP } from '../../components/log/logText';
import { Button, EmptyState, LoadingLine } from '../../kit';
import { m } from './messages';

// The Search view of the open group: a filter-pattern search over the time range, newest first,
// 200 events a page; each refresh tick adds the events written since the newest one shown.

export const SEARCH_PAGE = 200;

export function SearchView({ profile, region, group, active, pattern, onPattern, range, onRange, applied, refreshTick, star, onBusy }: {
  profile: string;
  region: string;
  group: string;
  active: boolean;
  pattern: string;
  onPattern: (pattern: string) => void;
  range: TimeRange;
  onRange: (range: TimeRange) => void;
  /** Changes when a favourite filter was applied: the view searches again. */
  applied: number;
  refreshTick: number;
  star: ReactNode;
  /** Told when the search starts and stops loading, for the refresh control's busy state. */
  onBusy?: (busy: boolean) => void;
}) {
  const search = useLogSearch({ profile, region, logGroup: group, newestFirst: true, subject: 'logs', pageSize: SEARCH_PAGE }, range, refreshTick);

  // Searches by itself while shown, when what it would search changed since its last search. A
  // change of profile or region closes the group (and this view) instead.
  const searchedFor = useRef<string | null>(null);
  const rangeKey = `${range.preset}|${range.customStart ?? ''}|${range.customEnd ?? ''}`;
  useEffect(() => {
    const key = JSON.stringify([group, rangeKey, applied]);
    if (active && searchedFor.current !== key) {
      searchedFor.current = key;
      void search.run(pattern);
    }
  }, [active, group, rangeKey, applied]);

  // Quick filters and "Clear" set the pattern and search at once.
  const searchWith = (next: string) => {
    onPattern(next);
    void search.run(next);
  };

  const { events, executed, loading, loadingMore } = search;
  const busy = loading || loadingMore;
  useEffect(() => {
    onBusy?.(busy);
  }, [busy]);
  useEffect(() => () => onBusy?.(false), []);
  const filtered = !!executed?.filterPattern;
  const days = events.length > 0 && new Date(events[0].timestamp).toDateString() !== new Date(events[events.length - 1].timestamp).toDateString();
  return (
    <div className="logs__view" aria-busy={busy}>
      <form className="logs__form" onSubmit={(e) => { e.preventDefault(); void search.run(pattern); }}>
        <FilterPatternInput className="logs__pattern" value={pattern} onChange={onPattern} />
        {star}
        <TimeRangePicker value={range} onChange={onRange} />
        <Button variant="primary" type="submit" isLoading={loading}>{m.search}</Button>
      </form>
      <div className="logs__quick">
        <QuickFilters filters={GENERAL_QUICK_FILTERS} pattern={pattern} onApply={searchWith}>
          {pattern.trim() && <Button variant="ghost" onClick={() => searchWith('')}>{m.clear}</Button>}
        </QuickFilters>
      </div>
      <SearchNotices error={search.error} notice={search.notice} count={events.length} />
      {loading && <LoadingLine label={m.searching} />}
      {executed && !loading && events.length === 0 && !search.error && (
        filtered ? <EmptyState title={m.noMatch} description={m.noMatchHint} /> : <EmptyState title={m.noEvents} description={m.noEventsHint} />
      )}
      {events.length > 0 && (
        <div className="logs__lines" role="log" aria-label={m.searchResults}>
          {events.map((e, i) => (
            <LogLine key={e.eventId || `${e.timestamp}-${i}`} timestamp={e.timestamp} message={e.message} source={e.logStreamName} showSource showDate={days} />
          ))}
        </div>
      )}
      {executed && !loading && !(search.error && events.length === 0) && (
        <div className="status-bar logs__status">
          <span>{m.eventsStatus(events.length, filtered)}</span>
          <span className="spacer" />
          {search.nextToken ? (
            <Button variant="ghost" onClick={() => void search.loadMore()} disabled={busy}>{m.loadOlder}</Button>
          ) : (
            <span>{events.length >= SEARCH_EVENT_CAP ? m.eventLimit : m.endOfRange}</span>
          )}
        </div>
      )}
    </div>
  );
}
