import * as RP from '@radix-ui/react-popover';
import { Filter, HelpCircle } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { invoke } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { resolveTimeRange, type TimeRange } from '../../controls/timeRange';
import { Notice } from '../../kit';
import {
  appendPage,
  FILTER_PATTERN_EXAMPLES,
  followSpan,
  mergeFollow,
  moreLimit,
  noticeText,
  pageNotice,
  quickFilterPattern,
  type QuickFilter,
  type SearchEvent,
  type SearchNotice,
} from './logSearch';
import { SEARCH_EVENT_CAP } from './logText';
import './log.css';

// The controls every CloudWatch filter-pattern search shares: the pattern input with its help,
// the quick filters, the notices above results, and the search hook that pages through
// `search_lambda_logs` and follows newer events on each refresh tick.

export const DEFAULT_PATTERN_PLACEHOLDER = 'Filter pattern, e.g. ?ERROR ?Exception or { $.level = "error" }';

export function FilterPatternInput({ value, onChange, scope = 'every stream in the log group', placeholder = DEFAULT_PATTERN_PLACEHOLDER, note, className }: {
  value: string;
  onChange: (value: string) => void;
  scope?: string;
  placeholder?: string;
  note?: ReactNode;
  className?: string;
}) {
  const [help, setHelp] = useState(false);
  return (
    <div className={`log-pattern${className ? ` ${className}` : ''}`}>
      <Filter size={13} aria-hidden className="log-pattern__icon" />
      <input className="input input--mono log-pattern__input" aria-label="CloudWatch filter pattern" placeholder={placeholder} value={value}
        onChange={(e) => onChange(e.target.value)} spellCheck={false} />
      <RP.Root open={help} onOpenChange={setHelp}>
        <RP.Trigger asChild>
          <button type="button" className="btn btn--ghost btn--icon" aria-label="Filter pattern help" title="Filter pattern help">
            <HelpCircle size={14} aria-hidden />
          </button>
        </RP.Trigger>
        <RP.Portal>
          <RP.Content className="popover log-pattern__help" align="end" sideOffset={6} collisionPadding={8} aria-label="CloudWatch filter patterns">
            <h3 className="log-pattern__help-title">CloudWatch filter patterns</h3>
            <p>{`Patterns are passed to CloudWatch as written and searched across ${scope}. Terms are case-sensitive; separate terms must all match.`}</p>
            <table>
              <tbody>
                {FILTER_PATTERN_EXAMPLES.map((x) => (
                  <tr key={x.pattern}>
                    <td>
                      <button type="button" className="log-pattern__example mono" onClick={() => { onChange(x.pattern); setHelp(false); }}>{x.pattern}</button>
                    </td>
                    <td>{x.meaning}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            {note && <p>{note}</p>}
          </RP.Content>
        </RP.Portal>
      </RP.Root>
    </div>
  );
}

/** One pill per filter; a pressed pill (its pattern is the pattern) applies the empty pattern. */
export function QuickFilters({ filters, pattern, onApply, children }: {
  filters: readonly QuickFilter[];
  pattern: string;
  onApply: (pattern: string) => void;
  children?: ReactNode;
}) {
  const current = pattern.trim();
  return (
    <div className="log-quick" role="group" aria-label="Quick filters">
      {filters.map((f) => (
        <button key={f.id} type="button" className="log-quick__pill" aria-pressed={current === f.pattern} title={`${f.hint} · ${f.pattern}`}
          onClick={() => onApply(quickFilterPattern(f, pattern))}>
          {f.label}
        </button>
      ))}
      {children}
    </div>
  );
}

export function SearchNotices({ error, notice, count }: { error: string | null; notice: SearchNotice; count: number }) {
  return (
    <>
      {error && <Notice>{error}</Notice>}
      {notice && <Notice tone={notice === 'partial' ? 'warning' : 'info'}>{noticeText(notice, count)}</Notice>}
    </>
  );
}

export interface LogSearchOptions {
  profile: string;
  region: string;
  logGroup: string;
  logStreamNames?: readonly string[];
  logStreamNamePrefix?: string | null;
  newestFirst?: boolean;
  subject?: string;
  pageSize?: number;
}

export interface ExecutedSearch {
  filterPattern: string;
  requestId: string;
  startTime: number;
  endTime: number;
}

interface SearchAnswer {
  events: SearchEvent[];
  nextToken: string | null;
  limited?: boolean;
  partialScan?: boolean;
}

export interface LogSearch {
  events: SearchEvent[];
  nextToken: string | null;
  notice: SearchNotice;
  executed: ExecutedSearch | null;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
  run: (pattern: string, requestId?: string) => Promise<SearchAnswer | null>;
  loadMore: () => Promise<void>;
  reset: () => void;
}

/** Searches one log group over the range; each refreshTick change fetches the events newer than those shown. */
export function useLogSearch(options: LogSearchOptions, range: TimeRange, refreshTick = 0, now: () => number = Date.now): LogSearch {
  const [events, setEvents] = useState<SearchEvent[]>([]);
  const [nextToken, setNextToken] = useState<string | null>(null);
  const [notice, setNotice] = useState<SearchNotice>(null);
  const [executed, setExecuted] = useState<ExecutedSearch | null>(null);
  const [loading, setLoading] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const generation = useRef(0);
  // The latest state for the callbacks, which outlive the render that made them.
  const state = useRef({ options, range, events, nextToken, executed, loading, loadingMore, now });
  state.current = { options, range, events, nextToken, executed, loading, loadingMore, now };
  useEffect(() => () => { generation.current += 1; }, []);

  const call = (q: ExecutedSearch, extra: { nextToken?: string; limit: number; newestFirst?: boolean }) => {
    const o = state.current.options;
    return invoke('search_lambda_logs', {
      profile: o.profile,
      region: o.region,
      logGroup: o.logGroup,
      subject: o.subject ?? null,
      newestFirst: extra.newestFirst ?? o.newestFirst ?? false,
      ...(o.logStreamNames && o.logStreamNames.length ? { logStreamNames: [...o.logStreamNames] } : {}),
      ...(o.logStreamNamePrefix ? { logStreamNamePrefix: o.logStreamNamePrefix } : {}),
      filterPattern: q.filterPattern,
      requestId: q.requestId,
      startTime: q.startTime,
      endTime: q.endTime,
      limit: extra.limit,
      nextToken: extra.nextToken ?? null,
    }) as Promise<SearchAnswer>;
  };

  const run = useCallback(async (pattern: string, requestId = ''): Promise<SearchAnswer | null> => {
    const span = resolveTimeRange(state.current.range, state.current.now());
    if ('error' in span) {
      setError(span.error);
      return null;
    }
    const mine = ++generation.current;
    const q = { filterPattern: pattern.trim(), requestId: requestId.trim(), ...span };
    setExecuted(q);
    setLoading(true);
    setLoadingMore(false);
    setEvents([]);
    setNextToken(null);
    setNotice(null);
    setError(null);
    try {
      const answer = await call(q, { limit: state.current.options.pageSize ?? 500 });
      if (mine !== generation.current) return null;
      setEvents(answer.events);
      setNextToken(answer.nextToken);
      setNotice(pageNotice(answer, state.current.options.newestFirst ?? false));
      return answer;
    } catch (e) {
      if (mine === generation.current) setError(errorText(e, 'Could not search the logs.'));
      return null;
    } finally {
      if (mine === generation.current) setLoading(false);
    }
  }, []);

  const loadMore = useCallback(async () => {
    const s = state.current;
    if (!s.executed || !s.nextToken || s.events.length >= SEARCH_EVENT_CAP || s.loading || s.loadingMore) return;
    const mine = ++generation.current;
    const loaded = s.events;
    setLoadingMore(true);
    setError(null);
    try {
      const answer = await call(s.executed, { nextToken: s.nextToken, limit: moreLimit(loaded.length, s.options.pageSize ?? 500) });
      if (mine !== generation.current) return;
      const next = appendPage(loaded, answer, s.options.newestFirst ?? false);
      setEvents(next.events);
      setNextToken(next.nextToken);
      setNotice(next.notice);
    } catch (e) {
      if (mine === generation.current) setError(errorText(e, 'Could not load more results.'));
    } finally {
      if (mine === generation.current) setLoadingMore(false);
    }
  }, []);

  const reset = useCallback(() => {
    generation.current += 1;
    setEvents([]);
    setNextToken(null);
    setNotice(null);
    setExecuted(null);
    setLoading(false);
    setLoadingMore(false);
    setError(null);
  }, []);

  // Follow: each new tick reads what was written since the newest event shown.
  const following = useRef(false);
  const seenTick = useRef(refreshTick);
  useEffect(() => {
    if (seenTick.current === refreshTick) return;
    seenTick.current = refreshTick;
    const s = state.current;
    if (!s.executed || s.loading || s.loadingMore || following.current || s.range.preset === 'custom') return;
    const span = resolveTimeRange(s.range, s.now());
    if ('error' in span) return;
    const q = s.executed;
    const mine = generation.current;
    following.current = true;
    const read = followSpan(s.events, q.startTime, span.endTime);
    call({ ...q, ...read }, { limit: s.options.pageSize ?? 500, newestFirst: false })
      .then((answer) => {
        if (mine !== generation.current) return;
        setEvents((loaded) => mergeFollow(loaded, answer.events, span.startTime, state.current.options.newestFirst ?? false) ?? loaded);
      })
      .catch(() => {
        // a failed follow waits for the next tick
      })
      .finally(() => {
        following.current = false;
      });
  }, [refreshTick]);

  return { events, nextToken, notice, executed, loading, loadingMore, error, run, loadMore, reset };
}
