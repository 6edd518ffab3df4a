import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../../commands/errorText';
import { DataTable, type Column } from '../../components/table';
import TimeRangePicker, { resolveTimeRange, type TimeRange } from '../../controls/TimeRangePicker';
import { useWorkspaceActive } from '../../frame/workspaceContext';
import { Button, EmptyState, Notice, StatusChip } from '../../kit';
import { formatTimeOfDay } from '../../lib/format';
import { logs } from './commands';
import {
  DEFAULT_ROWS,
  idleInsights,
  insightsTimers,
  InsightsRunner,
  rowLimit,
  runBlocker,
  runCheck,
  statisticsLine,
  statusTone,
  type InsightsState,
  type InsightsTimers,
  type QueryResults,
} from './insightsModel';
import { m } from './messages';
import { commandShortcut } from '../../lib/shortcuts';

// The Insights view: one Logs Insights query over the groups worked on, polled until it ends and
// stopped whenever the user cancels, the profile or region changes or the view is left.

type Row = (string | null)[];

/** The timers, with what a page test set on window.__calderixTimers.logs read at every wait. */
function currentTimers(): InsightsTimers {
  const given = (window as unknown as { __calderixTimers?: { logs?: Partial<InsightsTimers> } }).__calderixTimers?.logs;
  return { ...insightsTimers, ...given };
}

function columnsOf(results: QueryResults | null): Column<Row>[] {
  return (results?.columns ?? []).map((name, i) => ({
    id: name,
    label: name,
    value: (row: Row) => row[i] ?? null,
    width: name === '@timestamp' ? 190 : name === '@message' ? 420 : 160,
    grow: name === '@message',
  }));
}

export function InsightsView({ profile, region, groups, query, onQuery: setQuery, range, onRange: setRange, star, active, onScopeStopped }: {
  profile: string;
  region: string;
  groups: string[];
  query: string;
  onQuery: (query: string) => void;
  range: TimeRange;
  onRange: (range: TimeRange) => void;
  star: ReactNode;
  /** False once the user leaves the Insights tab; a running query is stopped then. */
  active: boolean;
  /** Told the notice when a change of profile or region stopped the query (the view may close with it). */
  onScopeStopped?: (notice: string) => void;
}) {
  const workspaceActive = useWorkspaceActive();
  const shown = active && workspaceActive;
  const [state, setState] = useState<InsightsState>(idleInsights);
  const [rows, setRows] = useState(String(DEFAULT_ROWS));
  const [checkError, setCheckError] = useState<string | null>(null);
  const runner = useRef<InsightsRunner | null>(null);
  if (!runner.current) {
    runner.current = new InsightsRunner(
      {
        start: (r) => logs.startQuery(r.profile, r.region, [...r.groups], r.query, r.startTime, r.endTime, r.limit) as Promise<{ queryId: string }>,
        poll: (p, r, id) => logs.queryResults(p, r, id) as Promise<QueryResults>,
        stop: (p, r, id) => logs.stopQuery(p, r, id),
        wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        now: () => Date.now(),
        errorText,
      },
      setState,
      currentTimers,
    );
  }

  // A change of profile or region stops the running query with its notice; leaving the view or
  // unmounting stops it without one.
  const scope = `${profile}\u0000${region}`;
  const lastScope = useRef(scope);
  useEffect(() => {
    if (lastScope.current === scope) return;
    lastScope.current = scope;
    if (!runner.current?.running) return;
    runner.current.stop(m.insights.scopeChanged);
    onScopeStopped?.(m.insights.scopeChanged);
    // Only a change of scope stops the query here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope]);
  useEffect(() => {
    if (!shown) runner.current?.stop();
  }, [shown]);
  useEffect(() => () => runner.current?.stop(), []);

  const blocker = runBlocker(groups.length, query);
  const run = () => {
    if (state.running || blocker) return;
    const span = resolveTimeRange(range, Date.now());
    const problem = runCheck(groups.length, span, rows);
    setCheckError(problem);
    if (problem || 'error' in span) return;
    void runner.current!.run({ profile, region, groups, query, startTime: span.startTime, endTime: span.endTime, limit: rowLimit(rows)! });
  };

  const columns = useMemo(() => columnsOf(state.results), [state.results]);
  const results = state.results;
  const error = checkError ?? state.error;

  let body: ReactNode;
  if (results && results.rows.length > 0) {
    body = (
      <div className="logs__insights-table">
        <DataTable label={m.insights.resultsLabel} rows={results.rows} columns={columns} exportName={state.exportName} resetKey={state.startedAt} />
      </div>
    );
  } else if (state.running) body = <EmptyState title={m.insights.runningTitle} description={m.insights.runningHint} />;
  else if (results) body = <EmptyState title={m.insights.noRowsTitle} description={m.insights.noRowsHint} />;
  else body = <EmptyState title={m.insights.idleTitle} description={m.insights.idleHint} />;

  return (
    <div className="logs__view logs__insights">
      <div className="logs__form">
        <span className="logs__insights-groups">{m.insights.groupsText(groups.length)}</span>
        <TimeRangePicker value={range} onChange={setRange} />
        <label className="logs__rows">
          {m.insights.rows}
          <input className="input" type="number" min={1} max={10_000} value={rows} onChange={(e) => setRows(e.target.value)} disabled={state.running} />
        </label>
        {star}
        {state.running ? (
          <Button onClick={() => runner.current!.stop(m.insights.cancelled)}>{m.cancel}</Button>
        ) : (
          <Button variant="primary" onClick={run} disabled={!!blocker} title={blocker ?? m.insights.runTip(commandShortcut('Enter'))}>
            {m.run}
          </Button>
        )}
      </div>
      <div className="logs__billing">{m.insights.billing}</div>
      <textarea
        className="logs__query mono"
        aria-label={m.queryLabel}
        value={query}
        rows={4}
        readOnly={state.running}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            run();
          }
        }}
      />
      {error && <Notice>{error}</Notice>}
      {state.notice && <Notice tone="info">{state.notice}</Notice>}
      {body}
      {(results || state.running) && (
        <div className="logs__insights-status" role="status">
          <StatusChip tone={results ? statusTone(results.status) : 'neutral'}>{results?.status || m.insights.starting}</StatusChip>
          {results && <span>{statisticsLine(results)}</span>}
          <span className="spacer" />
          <span>
            {m.insights.groupsCount(state.groups)}
            {state.startedAt !== null && m.insights.started(formatTimeOfDay(state.startedAt))}
          </span>
        </div>
      )}
    </div>
  );
}
