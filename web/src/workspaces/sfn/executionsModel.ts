// The executions list of one state machine: loading in pages up to a target, merging a fresh
// newest page, the statistics strip's words and tones, and the "Recent runs" bars.
import type { Tone } from '../../kit';
import { executionStats } from './sfnModel';

export interface ExecutionRow {
  arn: string;
  name: string;
  status: string;
  startedAt: number | null;
  stoppedAt: number | null;
  redriveCount: number;
  mapRunArn?: string | null;
  versionArn?: string | null;
  aliasArn?: string | null;
}
export interface ExecutionPage {
  executions: ExecutionRow[];
  nextToken: string | null;
}

export const FIRST_PAGE = 100;
export const OLDER_PAGE = 500;
export const LOAD_TARGET = 2000;

export const isRunning = (status: string) => status === 'RUNNING' || status === 'PENDING_REDRIVE';

export function sortNewestFirst(rows: readonly ExecutionRow[]): ExecutionRow[] {
  return [...rows].sort((a, b) => (b.startedAt ?? 0) - (a.startedAt ?? 0));
}

/** The list with `fresh` merged in by ARN (the fresh rows win), newest first; nothing is dropped. */
export function mergeExecutions(current: readonly ExecutionRow[], fresh: readonly ExecutionRow[]): ExecutionRow[] {
  const byArn = new Map(current.map((r) => [r.arn, r]));
  for (const r of fresh) byArn.set(r.arn, r);
  return sortNewestFirst([...byArn.values()]);
}

/**
 * Reads pages until `target` rows are loaded or no token is left: without a start, the first page
 * is 100 rows; every further page is 500. `show` sees the list after each page.
 */
export async function loadExecutionPages(
  read: (limit: number, token: string | null) => Promise<ExecutionPage>,
  start: { rows: ExecutionRow[]; token: string | null } | null,
  target: number,
  show: (rows: ExecutionRow[], token: string | null) => boolean,
): Promise<void> {
  let rows = start?.rows ?? [];
  let token = start?.token ?? null;
  if (!start) {
    const first = await read(FIRST_PAGE, null);
    rows = sortNewestFirst(first.executions);
    token = first.nextToken;
    if (!show(rows, token)) return;
  }
  while (token && rows.length < target) {
    const page = await read(OLDER_PAGE, token);
    rows = mergeExecutions(rows, page.executions);
    token = page.nextToken;
    if (!show(rows, token)) return;
  }
}

export function successRateText(rate: number | null): string {
  if (rate === null) return '—';
  const percent = rate * 100;
  if (percent === 100) return '100%';
  // One decimal, never rounded up to a 100 that was not reached.
  return `${Math.min(99.9, Math.round(percent * 10) / 10).toFixed(1)}%`;
}

export function successRateTone(rate: number | null): Tone {
  if (rate === null) return 'neutral';
  if (rate >= 0.99) return 'success';
  if (rate >= 0.9) return 'warning';
  return 'danger';
}

export const durationOf = (row: ExecutionRow, now: number): number | null =>
  row.startedAt === null ? null : (row.stoppedAt ?? (isRunning(row.status) ? now : null) ?? row.startedAt) - row.startedAt;

export interface RunBar {
  row: ExecutionRow;
  duration: number;
  /** Height in percent of the chart: duration ÷ (1.25 × p95), held between 6 and 100. */
  height: number;
}

/** One bar per execution, oldest first. */
export function recentRunBars(rows: readonly ExecutionRow[], now: number): RunBar[] {
  const oldestFirst = [...rows].reverse();
  const durations = oldestFirst.map((r) => Math.max(0, durationOf(r, now) ?? 0));
  const sorted = [...durations].sort((a, b) => a - b);
  const p95 = sorted.length ? sorted[Math.ceil(0.95 * sorted.length) - 1] : 0;
  const scale = 1.25 * p95;
  return oldestFirst.map((row, i) => ({
    row,
    duration: durations[i],
    height: scale > 0 ? Math.min(100, Math.max(6, (durations[i] / scale) * 100)) : 6,
  }));
}

/** The names of a machine's log groups as the Express note shows them. */
export function logGroupNames(arns: readonly string[]): string[] {
  return arns.map((arn) => {
    const at = arn.indexOf(':log-group:');
    const name = at >= 0 ? arn.slice(at + ':log-group:'.length) : arn;
    return name.endsWith(':*') ? name.slice(0, -2) : name;
  });
}

/** "Version / alias": the last segment of the alias ARN, else of the version ARN. */
export function versionOrAlias(row: ExecutionRow): string {
  const arn = row.aliasArn || row.versionArn;
  return arn ? arn.slice(arn.lastIndexOf(':') + 1) : '';
}

/** null when the text is JSON, else the parser's message. */
export function jsonProblem(text: string): string | null {
  try {
    JSON.parse(text);
    return null;
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
}

export { executionStats };
