import { ChevronDown, ChevronRight, X } from 'lucide-react';
import { formatDateTimeSeconds } from '../../lib/format';
import { useEffect, useMemo, useState } from 'react';
import { LogLine } from '../../components/log/LogLine';
import { FilterPatternInput, QuickFilters, SearchNotices, useLogSearch } from '../../components/log/LogSearchControls';
import { LAMBDA_QUICK_FILTERS } from '../../components/log/logSearch';
import { withoutLambdaPrefix } from '../../components/log/logText';
import type { TimeRange } from '../../controls/timeRange';
import { Button, EmptyState, IconButton, LoadingLine } from '../../kit';
import { groupByInvocation, type InvocationGroup } from './invocations';
import { formatLambdaDuration } from './lambdaFormat';
import { m } from './messages';
import { emptyText, offersAllLines, searchEnd, searchStatus, searchTexts as t, type SearchedFor } from './searchTexts';

// The "Log search" tab: a filter-pattern search over the whole log group of one function, oldest
// first, 500 events a page, its results grouped by invocation. Each refresh tick adds the events
// written since the newest one shown.

export const LAMBDA_SEARCH_PAGE = 500;

const REQUEST_ID_NOTE = <>A request ID can be combined with plain terms, not with JSON or <code>?</code> patterns.</>;

export function SearchPanel({ profile, region, logGroup, range, refreshTick, onBusy }: {
  profile: string;
  region: string;
  logGroup: string;
  range: TimeRange;
  refreshTick: number;
  onBusy?: (busy: boolean) => void;
}) {
  const [pattern, setPattern] = useState('');
  const [requestId, setRequestId] = useState('');
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const search = useLogSearch({ profile, region, logGroup, subject: 'lambda', newestFirst: false, pageSize: LAMBDA_SEARCH_PAGE }, range, refreshTick);
  const { events, executed, loading, loadingMore } = search;

  // Every run opens the newest invocation and folds the others.
  const searchFor = async (nextPattern: string, nextRequestId: string) => {
    const answer = await search.run(nextPattern, nextRequestId);
    if (answer) {
      const newest = groupByInvocation(answer.events)[0];
      setExpanded(new Set(newest ? [newest.id] : []));
    }
  };

  // Searches when first shown and whenever the range changes, with what the form holds.
  const rangeKey = `${range.preset}|${range.customStart ?? ''}|${range.customEnd ?? ''}`;
  useEffect(() => {
    void searchFor(pattern, requestId);
  }, [logGroup, rangeKey]);

  useEffect(() => {
    onBusy?.(loading || loadingMore);
  }, [loading, loadingMore]);
  useEffect(() => () => onBusy?.(false), []);

  const withPattern = (next: string) => {
    setPattern(next);
    void searchFor(next, requestId);
  };
  const clearRequestId = () => {
    setRequestId('');
    void searchFor(pattern, '');
  };
  const clearFilters = () => {
    setPattern('');
    setRequestId('');
    void searchFor('', '');
  };
  const showAll = (id: string) => {
    setPattern('');
    setRequestId(id);
    void searchFor('', id);
  };

  const groups = useMemo(() => groupByInvocation(events), [events]);
  const toggle = (id: string) => setExpanded((s) => {
    const n = new Set(s);
    if (n.has(id)) n.delete(id);
    else n.add(id);
    return n;
  });
  const searched: SearchedFor | null = executed;
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone || 'local time';
  const end = searchEnd(search.nextToken, events.length);
  const empty = emptyText(searched);
  return (
    <div className="lambda__view lambda__search" aria-busy={loading || loadingMore}>
      <div className="lambda__hint">{t.hint(zone)}</div>
      <form className="lambda__form" onSubmit={(e) => { e.preventDefault(); void searchFor(pattern, requestId); }}>
        <FilterPatternInput className="grow" value={pattern} onChange={setPattern} note={REQUEST_ID_NOTE} />
        <div className="lambda__request-id">
          <input className="input input--mono" aria-label={t.requestIdLabel} placeholder={t.requestIdLabel} value={requestId}
            onChange={(e) => setRequestId(e.target.value)} spellCheck={false} />
          {requestId && <IconButton label={t.clearRequestId} icon={<X size={13} />} onClick={clearRequestId} />}
        </div>
        <Button variant="primary" type="submit" isLoading={loading}>{t.search}</Button>
      </form>
      <QuickFilters filters={LAMBDA_QUICK_FILTERS} pattern={pattern} onApply={withPattern}>
        {(pattern.trim() || requestId.trim()) && <Button variant="ghost" onClick={clearFilters}>{t.clearFilters}</Button>}
      </QuickFilters>
      <SearchNotices error={search.error} notice={search.notice} count={events.length} />
      {loading && <LoadingLine label={t.searching} />}
      {executed && !loading && events.length === 0 && !search.error && <EmptyState title={empty.title} description={empty.description} />}
      {events.length > 0 && (
        <div className="lambda__groups" aria-label="Invocations">
          {groups.map((g) => (
            <GroupRow key={g.id} group={g} open={expanded.has(g.id)} onToggle={() => toggle(g.id)}
              onShowAll={offersAllLines(g, searched) ? () => showAll(g.id) : null} />
          ))}
        </div>
      )}
      {executed && !loading && !(search.error && events.length === 0) && (
        <div className="status-bar lambda__status">
          <span>{searchStatus(events.length, groups, searched)}</span>
          <span className="spacer" />
          {end === 'more' ? (
            <Button variant="ghost" onClick={() => void search.loadMore()} disabled={loadingMore}>{t.loadMore}</Button>
          ) : (
            <span>{end}</span>
          )}
        </div>
      )}
    </div>
  );
}

function firstTime(ms: number): string {
  return formatDateTimeSeconds(ms);
}

function GroupRow({ group, open, onToggle, onShowAll }: { group: InvocationGroup; open: boolean; onToggle: () => void; onShowAll: (() => void) | null }) {
  const bad = group.errors > 0 || group.timedOut || group.crashed;
  const tone = group.id === 'other' ? 'muted' : bad ? 'danger' : 'success';
  return (
    <div className="lambda__group" data-invocation={group.id}>
      <button type="button" className="lambda__group-head" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden />}
        <span className={`dot dot--${tone}`} aria-hidden />
        <span className="mono">{group.id === 'other' ? m.otherLines : group.id}</span>
        <span className="lambda__item-sub">{firstTime(group.first)}</span>
        {group.timedOut && <span className="chip chip--danger">{m.timeout}</span>}
        {group.crashed && <span className="chip chip--danger">{m.crashed}</span>}
        {group.errors > 0 && !group.timedOut && <span className="chip chip--danger">{m.errors(group.errors)}</span>}
        {group.warnings > 0 && <span className="chip chip--warning">{`${group.warnings} warn`}</span>}
        {group.coldStart && <span className="chip" title={`Init ${formatLambdaDuration(group.initMs)}`}>{m.cold}</span>}
        {group.durationMs !== null && <span>{formatLambdaDuration(group.durationMs)}</span>}
        <span className="spacer" />
        <span>{m.lines(group.events.length)}</span>
      </button>
      {open && group.events.map((e, i) => (
        <LogLine key={`${e.eventId ?? ''}-${i}`} timestamp={e.timestamp} message={e.message} display={withoutLambdaPrefix(e.message)} source={e.logStreamName} showSource />
      ))}
      {open && onShowAll && (
        <div className="lambda__group-more">
          <Button variant="ghost" onClick={onShowAll}>{t.showAll}</Button>
        </div>
      )}
    </div>
  );
}
