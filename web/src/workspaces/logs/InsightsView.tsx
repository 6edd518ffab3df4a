import { useEffect, useState, type ReactNode } from 'react';
import { errorText } from '../../commands/errorText';
import TimeRangePicker, { resolveTimeRange, type TimeRange } from '../../controls/TimeRangePicker';
import { Button, Notice } from '../../kit';
import { logs } from './commands';
import { m } from './messages';

// The Insights view: a Logs Insights query over the groups worked on, polled until it ends.

/** The range's start and end now, or why it cannot be searched. */
function resolved(range: TimeRange): { startTime: number; endTime: number } | { error: string } {
  return resolveTimeRange(range, Date.now());
}

interface QueryResults {
  status: string;
  columns: string[];
  rows: (string | null)[][];
}

export const insightsTimers = { pollMs: 1000 };

export function InsightsView({ profile, region, groups, query, onQuery: setQuery, range, onRange: setRange, star }: {
  profile: string;
  region: string;
  groups: string[];
  query: string;
  onQuery: (query: string) => void;
  range: TimeRange;
  onRange: (range: TimeRange) => void;
  star: ReactNode;
}) {
  const [queryId, setQueryId] = useState<string | null>(null);
  const [results, setResults] = useState<QueryResults | null>(null);
  const [error, setError] = useState<string | null>(null);
  const running = !!queryId && (!results || results.status === 'scheduled' || results.status === 'running');
  const timers = (window as unknown as { __calderixTimers?: { logs?: { pollMs?: number } } }).__calderixTimers?.logs;
  const pollMs = timers?.pollMs ?? insightsTimers.pollMs;

  const run = async () => {
    setError(null);
    setResults(null);
    try {
      const span = resolved(range);
      if ('error' in span) {
        setError(span.error);
        return;
      }
      const answer = (await logs.startQuery(profile, region, groups, query, span.startTime, span.endTime, 1000)) as { queryId: string };
      setQueryId(answer.queryId);
    } catch (e) {
      setError(errorText(e, m.queryFailed));
    }
  };
  const cancel = async () => {
    if (!queryId) return;
    try {
      await logs.stopQuery(profile, region, queryId);
      setResults((r) => ({ columns: r?.columns ?? [], rows: r?.rows ?? [], status: 'cancelled' }));
    } catch (e) {
      setError(errorText(e, m.queryFailed));
    }
  };

  useEffect(() => {
    if (!queryId) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const r = (await logs.queryResults(profile, region, queryId)) as QueryResults;
        if (!live) return;
        setResults((old) => (old?.status === 'cancelled' ? old : r));
        if (r.status === 'scheduled' || r.status === 'running') timer = setTimeout(() => void poll(), pollMs);
      } catch (e) {
        if (live) setError(errorText(e, m.queryFailed));
      }
    };
    void poll();
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
    };
  }, [queryId]);

  return (
    <div className="logs__view">
      <textarea className="logs__query mono" aria-label={m.queryLabel} value={query} rows={4} onChange={(e) => setQuery(e.target.value)} />
      <div className="logs__form">
        {star}
        <TimeRangePicker value={range} onChange={setRange} />
        <Button variant="primary" onClick={() => void run()} disabled={running}>{m.run}</Button>
        <Button onClick={() => void cancel()} disabled={!running}>{m.cancel}</Button>
        {results && <span className="logs__query-status" role="status">{m.queryStatus(results.status, results.rows.length)}</span>}
      </div>
      {error && <Notice>{error}</Notice>}
      {results && results.columns.length > 0 && (
        <div className="logs__table-wrap">
          <table className="logs__table" aria-label="Query results">
            <thead><tr>{results.columns.map((c) => <th key={c}>{c}</th>)}</tr></thead>
            <tbody>
              {results.rows.map((row, i) => (
                <tr key={i}>{row.map((cell, j) => <td key={j}>{cell ?? ''}</td>)}</tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
