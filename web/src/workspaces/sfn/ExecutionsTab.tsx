import { AlertTriangle } from 'lucide-react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useId, useMemo, useRef, useState } from 'react';
import RefreshControl from '../../controls/RefreshControl';
import { Button, ColumnList, EmptyState, LoadingLine, MetricStrip, Notice, pageRows, rangeWith, SearchField, SegmentedControl, StatusChip, UNMEASURED_ROWS, useFocusWhenDrawn, virtualKeyTarget, type ListColumn, type MetricItem, type Tone } from '../../kit';
import { formatDateTime, formatInteger, relativeTime } from '../../lib/format';
import { durationOf, executionStats, isRunning, logGroupNames, recentRunBars, successRateText, successRateTone, versionOrAlias, type ExecutionRow } from './executionsModel';
import { m } from './messages';
import { formatDuration } from './sfnModel';
import type { Executions } from './useExecutions';

export const STATUS_TONES: Record<string, Tone> = { RUNNING: 'info', SUCCEEDED: 'success', FAILED: 'danger', TIMED_OUT: 'danger', ABORTED: 'warning', PENDING_REDRIVE: 'info' };
export const statusWord = (s: string) => m.statusWords[s] ?? s;

/** A row's height until it is measured: one line of the table's text and its padding. */
export const SFN_ROW = 28;

// The executions are a list that draws only the rows in view; a row opens its execution.
const executionKey = (e: ExecutionRow) => e.arn;
const [statusColumn, nameColumn, startedColumn, durationColumn, redrivesColumn, versionColumn] = m.columns;
const executionColumns = (now: number): readonly ListColumn<ExecutionRow>[] => [
  { label: statusColumn, cell: (e) => <StatusChip tone={STATUS_TONES[e.status] ?? 'neutral'}>{statusWord(e.status)}</StatusChip> },
  { label: nameColumn, cell: (e) => e.name, className: 'mono' },
  { label: startedColumn, cell: (e) => (e.startedAt ? relativeTime(e.startedAt, now) : '—'), title: (e) => (e.startedAt ? formatDateTime(e.startedAt) : undefined) },
  { label: durationColumn, cell: (e) => (isRunning(e.status) ? m.running : e.stoppedAt !== null ? formatDuration(durationOf(e, now)) : '—') },
  { label: redrivesColumn, cell: (e) => e.redriveCount || '' },
  { label: versionColumn, cell: versionOrAlias, className: 'mono' },
];

const STATUS_FILTERS = ['ALL', 'RUNNING', 'SUCCEEDED', 'FAILED', 'TIMED_OUT', 'ABORTED'] as const;
type StatusFilter = (typeof STATUS_FILTERS)[number];

function summaryItems(rows: readonly ExecutionRow[], now: number): MetricItem[] {
  const s = executionStats(rows);
  return [
    { label: m.successRate, value: successRateText(s.successRate), tone: successRateTone(s.successRate), hint: m.finishedOf(s.succeeded, s.finished) },
    {
      label: m.failedLabel,
      value: formatInteger(s.failed),
      tone: s.failed ? 'danger' : undefined,
      icon: s.failed ? <AlertTriangle size={12} /> : undefined,
      hint: s.lastFailure !== null ? m.lastFailure(relativeTime(s.lastFailure, now)) : m.noneInList,
    },
    { label: m.runningLabel, value: formatInteger(s.running), hint: s.running ? m.inProgress : m.nothingInFlight },
    { label: m.medianDuration, value: formatDuration(s.p50), hint: m.p95(formatDuration(s.p95)) },
    { label: m.slowest, value: formatDuration(s.max), hint: m.ofLastRuns(s.total) },
  ];
}

/** The width of a run's bar in "Recent runs": a target of 24 px, WCAG 2.2's least target size. */
const RUN_BAR = 24;
const runBarWidth = () => RUN_BAR;

/** The keys of the horizontal strip as the steps of a list's cursor; the up and down arrows are not its own. */
const STRIP_KEYS = new Map([['ArrowLeft', 'ArrowUp'], ['ArrowRight', 'ArrowDown'], ['Home', 'Home'], ['End', 'End'], ['PageUp', 'PageUp'], ['PageDown', 'PageDown']]);

// One bar per loaded execution, oldest on the left: a sideways list that draws only the bars in
// view (and a few either side) in a scroll as wide as all of them, so thousands of runs cost no more
// than a view of them. It is one Tab stop, as every resource list is: the arrows, Home, End, PageUp
// and PageDown move a cursor bar, Enter or Space opens its run, and the cursor's bar is always drawn
// so that Tab comes back to it.
function RecentRuns({ rows, now, onOpen }: { rows: readonly ExecutionRow[]; now: number; onOpen: (arn: string) => void }) {
  const bars = useMemo(() => recentRunBars(rows, now), [rows, now]);
  const scrollRef = useRef<HTMLDivElement>(null);
  const [cursorKey, setCursorKey] = useState<string | null>(null);
  const focusNext = useRef<number | null>(null);
  const titleId = useId();
  const hintId = useId();

  const cursorAt = useMemo(() => (cursorKey === null ? -1 : bars.findIndex((b) => b.row.arn === cursorKey)), [bars, cursorKey]);
  const tabStop = cursorAt >= 0 ? cursorAt : bars.length ? 0 : -1;
  const getItemKey = useCallback((i: number) => bars[i].row.arn, [bars]);
  const virtualizer = useVirtualizer({
    horizontal: true,
    count: bars.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: runBarWidth,
    getItemKey,
    rangeExtractor: rangeWith(tabStop),
    overscan: 8,
  });

  // The cursor moved by a key: its bar is drawn now; give it the focus.
  useFocusWhenDrawn(scrollRef, focusNext);

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    const bar = (e.target as HTMLElement).closest?.('[data-index]');
    if (!bar) return;
    const focused = Number(bar.getAttribute('data-index'));
    const at = focused >= 0 && focused < bars.length ? focused : tabStop;
    if (at < 0) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onOpen(bars[at].row.arn);
      return;
    }
    const step = STRIP_KEYS.get(e.key);
    const view = scrollRef.current?.clientWidth || virtualizer.scrollRect?.width || 0;
    const next = step === undefined ? null : virtualKeyTarget(step, at, bars.length, pageRows(view, RUN_BAR));
    if (next === null) return;
    e.preventDefault();
    focusNext.current = next;
    setCursorKey(bars[next].row.arn);
    virtualizer.scrollToIndex(next, { align: 'auto' });
  };

  let drawn: { index: number; start: number }[] = virtualizer.getVirtualItems();
  if (drawn.length === 0 && bars.length > 0) {
    // No view to measure yet (a workspace not shown): the first bars at their places, so the strip
    // is there the moment it is shown.
    drawn = rangeWith(tabStop)({ startIndex: 0, endIndex: Math.min(bars.length, UNMEASURED_ROWS) - 1, overscan: 0, count: bars.length }).map((index) => ({ index, start: index * RUN_BAR }));
  }
  return (
    <section className="sfn__recent" aria-label={m.recentRuns}>
      <div className="sfn__recent-head">
        <span id={titleId}>{m.recentRuns}</span>
        <span id={hintId} className="tone-muted">{m.recentRunsHint}</span>
      </div>
      <div ref={scrollRef} className="sfn__recent-bars" role="listbox" aria-orientation="horizontal" aria-labelledby={titleId} aria-describedby={hintId} onKeyDown={onKeyDown}>
        <div className="sfn__recent-space" style={{ width: virtualizer.getTotalSize() }}>
          {drawn.map(({ index, start }) => {
            const b = bars[index];
            const arn = b.row.arn;
            return (
              <div
                key={arn}
                role="option"
                data-index={index}
                aria-selected={false}
                aria-posinset={index + 1}
                aria-setsize={bars.length}
                tabIndex={index === tabStop ? 0 : -1}
                className={`sfn__run-bar sfn__run-bar--${b.row.status.toLowerCase()}${isRunning(b.row.status) ? ' sfn__run-bar--live' : ''}`}
                style={{ transform: `translateX(${start}px)` }}
                title={`${b.row.name}\n${statusWord(b.row.status)} · ${formatDuration(b.duration)}\n${formatDateTime(b.row.startedAt)}`}
                aria-label={`${b.row.name}, ${statusWord(b.row.status)}, ${formatDuration(b.duration)}`}
                onFocus={() => setCursorKey(arn)}
                onClick={() => onOpen(arn)}
              >
                <span className="sfn__run-fill" style={{ height: `${b.height}%` }} />
              </div>
            );
          })}
        </div>
      </div>
    </section>
  );
}

export function ExecutionsTab({ executions, express, logGroups, now, onOpen, onStart, startDisabled, refreshInterval, onRefreshInterval, onRefresh }: {
  executions: Executions;
  express: boolean;
  logGroups: readonly string[];
  now: number;
  onOpen: (arn: string) => void;
  onStart: () => void;
  startDisabled?: string | null;
  refreshInterval: number;
  onRefreshInterval: (seconds: number) => void;
  onRefresh: () => void;
}) {
  const [status, setStatus] = useState<StatusFilter>('ALL');
  const [name, setName] = useState('');
  const { rows, token, loadingOlder, error, notice } = executions;
  const needle = name.trim().toLowerCase();
  const shown = (rows ?? []).filter((r) => (status === 'ALL' || r.status === status) && (!needle || r.name.toLowerCase().includes(needle)));
  const filtered = status !== 'ALL' || !!needle;

  if (express) {
    return (
      <EmptyState
        title={m.expressTitle}
        description={logGroups.length ? m.expressLogged(logGroupNames(logGroups).join(', ')) : m.expressNoLogging}
        action={<Button variant="primary" onClick={onStart} disabled={!!startDisabled} title={startDisabled ?? undefined}>{m.startExecution}</Button>}
      />
    );
  }
  if (rows === null) return error ? <Notice>{error}</Notice> : <LoadingLine label={m.loadingExecutions} />;

  let body;
  if (error && rows.length === 0) body = <Notice>{error}</Notice>;
  else if (shown.length === 0 && filtered && rows.length > 0) body = <EmptyState title={m.noMatchingExecutions} />;
  else if (shown.length === 0)
    body = (
      <EmptyState
        title={m.noExecutions}
        description={status === 'ALL' ? m.noExecutionsBody : m.noStatusExecutions(statusWord(status).toLowerCase())}
        action={!filtered ? <Button variant="primary" onClick={onStart} disabled={!!startDisabled} title={startDisabled ?? undefined}>{m.startExecution}</Button> : undefined}
      />
    );
  else
    body = (
      <ColumnList items={shown} itemKey={executionKey} columns={executionColumns(now)} label={m.executionsTable} rowHeight={SFN_ROW} className="sfn__table sfn__rows sfn__executions-list" onOpen={(e) => onOpen(e.arn)} itemProps={(e) => ({ 'data-run': e.name })} />
    );

  return (
    <div className="sfn__executions">
      {rows.length > 0 && <MetricStrip items={summaryItems(rows, now)} />}
      {rows.length > 1 && <RecentRuns rows={rows} now={now} onOpen={onOpen} />}
      <div className="sfn__toolbar">
        <SegmentedControl label={m.statusFilter} value={status} onChange={setStatus} options={STATUS_FILTERS.map((s) => ({ value: s, label: s === 'ALL' ? 'All' : statusWord(s) }))} />
        <SearchField label={m.filterByName} value={name} onChange={setName} />
        {filtered && <span className="tone-muted">{m.shownOf(shown.length, rows.length, !!token)}</span>}
        <span className="spacer" />
        {loadingOlder ? (
          <LoadingLine label={m.loadingOlder} />
        ) : (
          token && <Button onClick={() => void executions.loadOlder()}>{m.loadOlder}</Button>
        )}
        <RefreshControl label={m.refreshExecutions} onRefresh={onRefresh} interval={refreshInterval} onIntervalChange={onRefreshInterval} scopeHint={m.refreshHint} />
      </div>
      {error && rows.length > 0 && <Notice>{error}</Notice>}
      {notice && <Notice tone="info">{notice}</Notice>}
      {body}
    </div>
  );
}
