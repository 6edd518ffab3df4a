// The Logs Insights run: the checks before a start, one query at a time polled until it ends, and
// the stop every end shares. A generation number makes each wait and answer of an older run
// harmless: its loop ends at its next check, and a query it started too late is stopped at once.

import { formatBytes, formatInteger } from '../../lib/format';
import { m } from './messages';

export const MAX_GROUPS = 50;
export const MAX_ROWS = 10_000;
export const DEFAULT_ROWS = 1_000;
export const SHOWN_ROWS = 10_000;

/** Every wait of a run, scaled down in tests. */
export interface InsightsTimers {
  pollMs: number;
  /** A query running this long is stopped. */
  maxRunMs: number;
  /** Failed polls in a row before the run ends with the failure. */
  pollAttempts: number;
}

export const insightsTimers: InsightsTimers = { pollMs: 1000, maxRunMs: 15 * 60_000, pollAttempts: 3 };

export interface QueryResults {
  status: string;
  columns: string[];
  rows: (string | null)[][];
  recordsMatched?: number;
  recordsScanned?: number;
  bytesScanned?: number;
}

export interface RunRequest {
  profile: string;
  region: string;
  groups: readonly string[];
  query: string;
  startTime: number;
  endTime: number;
  limit: number;
}

export interface InsightsState {
  running: boolean;
  results: QueryResults | null;
  error: string | null;
  notice: string | null;
  startedAt: number | null;
  groups: number;
  /** The export file's name for the rows shown: from the groups the query ran on. */
  exportName: string;
}

export const idleInsights: InsightsState = { running: false, results: null, error: null, notice: null, startedAt: null, groups: 0, exportName: 'logs-insights-results' };

export interface InsightsCalls {
  start: (r: RunRequest) => Promise<{ queryId: string }>;
  poll: (profile: string, region: string, queryId: string) => Promise<QueryResults>;
  stop: (profile: string, region: string, queryId: string) => Promise<unknown>;
  wait: (ms: number) => Promise<void>;
  now: () => number;
  /** The error's own sentence, or the fallback. */
  errorText: (error: unknown, fallback: string) => string;
}

const ENDED = new Set(['complete', 'failed', 'cancelled', 'timeout']);

/** Why Run is not offered now, or null. */
export function runBlocker(groups: number, query: string): string | null {
  if (groups === 0) return m.insights.noGroups;
  if (groups > MAX_GROUPS) return m.insights.tooManyGroups;
  if (!query.trim()) return m.insights.noQuery;
  return null;
}

/** The first check a run fails, in their order, or null. */
export function runCheck(groups: number, range: { error: string } | object, rows: string): string | null {
  if (groups < 1 || groups > MAX_GROUPS) return m.insights.groupCount;
  if ('error' in range) return range.error;
  if (rowLimit(rows) === null) return m.insights.rowLimit;
  return null;
}

/** The rows field as a whole number from 1 to 10,000, or null. */
export function rowLimit(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= MAX_ROWS ? n : null;
}

/** The export file's base name: the first group's name with runs of non-word characters as "-". */
export function exportBaseName(groups: readonly string[]): string {
  const first = groups[0];
  return first ? `logs-insights-${first.replace(/\W+/g, '-')}` : 'logs-insights-results';
}

export type ChipTone = 'success' | 'info' | 'danger' | 'neutral';

export function statusTone(status: string): ChipTone {
  if (status === 'complete') return 'success';
  if (status === 'running' || status === 'scheduled') return 'info';
  if (status === 'failed' || status === 'timeout') return 'danger';
  return 'neutral';
}

/** "<matched> matched · <scanned> records scanned · <bytes> scanned", and the cap when reached. */
export function statisticsLine(r: QueryResults): string {
  const line = `${formatInteger(Math.round(r.recordsMatched ?? 0))} matched · ${formatInteger(Math.round(r.recordsScanned ?? 0))} records scanned · ${formatBytes(r.bytesScanned ?? 0)} scanned`;
  return r.rows.length >= SHOWN_ROWS ? `${line}${m.insights.firstRows}` : line;
}

/** Runs one query at a time and reports every change of its state. */
export class InsightsRunner {
  private generation = 0;
  private current: { queryId: string; profile: string; region: string } | null = null;
  private state: InsightsState = idleInsights;

  constructor(
    private readonly calls: InsightsCalls,
    private readonly onChange: (s: InsightsState) => void,
    private readonly timers: () => InsightsTimers = () => insightsTimers,
  ) {}

  get running(): boolean {
    return this.state.running;
  }

  private set(patch: Partial<InsightsState>): void {
    this.state = { ...this.state, ...patch };
    this.onChange(this.state);
  }

  /** Starts the request and polls it to its end; refused while a query runs. */
  async run(request: RunRequest): Promise<void> {
    if (this.state.running) return;
    const mine = ++this.generation;
    const startedAt = this.calls.now();
    this.set({ running: true, error: null, notice: null, results: null, startedAt, groups: request.groups.length, exportName: exportBaseName(request.groups) });
    let queryId: string;
    try {
      queryId = (await this.calls.start(request)).queryId;
    } catch (e) {
      if (mine === this.generation) this.set({ running: false, error: this.calls.errorText(e, m.queryFailed) });
      return;
    }
    if (mine !== this.generation) {
      this.stopQuietly(request.profile, request.region, queryId);
      return;
    }
    this.current = { queryId, profile: request.profile, region: request.region };
    let failures = 0;
    for (;;) {
      await this.calls.wait(this.timers().pollMs);
      if (mine !== this.generation) return;
      if (this.calls.now() - startedAt > this.timers().maxRunMs) {
        this.stop(m.insights.ranTooLong);
        return;
      }
      let answer: QueryResults;
      try {
        answer = await this.calls.poll(request.profile, request.region, queryId);
      } catch (e) {
        if (mine !== this.generation) return;
        failures += 1;
        if (failures < this.timers().pollAttempts) continue;
        this.current = null;
        this.stopQuietly(request.profile, request.region, queryId);
        this.generation += 1;
        this.set({ running: false, error: this.calls.errorText(e, m.queryFailed) });
        return;
      }
      if (mine !== this.generation) return;
      failures = 0;
      const status = String(answer.status ?? '').toLowerCase();
      const results = { ...answer, status, columns: answer.columns ?? [], rows: (answer.rows ?? []).slice(0, SHOWN_ROWS) };
      if (!ENDED.has(status)) {
        this.set({ results });
        continue;
      }
      this.current = null;
      this.generation += 1;
      const error = status === 'failed' ? m.insights.failed : status === 'timeout' ? m.insights.timedOut : null;
      this.set({ results, running: false, error });
      return;
    }
  }

  /** Ends the running query, if any: forgotten here, stopped on the back end, the notice shown. */
  stop(notice: string | null = null): void {
    this.generation += 1;
    const query = this.current;
    this.current = null;
    if (this.state.running) this.set({ running: false, ...(notice ? { notice } : {}) });
    if (query) this.stopQuietly(query.profile, query.region, query.queryId);
  }

  private stopQuietly(profile: string, region: string, queryId: string): void {
    this.calls.stop(profile, region, queryId).catch(() => {});
  }
}
