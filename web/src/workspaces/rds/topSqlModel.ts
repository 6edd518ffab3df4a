import { compact, durationText } from './metricsModel';
import type { InstanceDetails } from './metricsModel';
import { m } from './messages';

// The Top SQL view's pure rules: which source shows first, the bars and shares, and the
// statistics of a pg_stat_statements row.

export interface PiWait {
  name: string;
  kind?: string | null;
  load: number;
}

export interface PiStatement {
  id: string;
  statement: string;
  load: number;
  waits: PiWait[];
}

export interface PiTopSql {
  startMs: number;
  endMs: number;
  periodSeconds: number;
  group: string;
  load: { t: number; v: number }[];
  waits: PiWait[];
  statements: PiStatement[];
}

export interface TopStatement {
  queryId: string | null;
  query: string;
  user: string | null;
  calls: number;
  totalMs: number;
  meanMs: number;
  maxMs: number | null;
  stddevMs: number | null;
  rows: number;
  sharedBlksHit: number;
  sharedBlksRead: number;
  tempBlksWritten: number | null;
}

export interface TopStatements {
  status: string;
  statements: TopStatement[];
  schema?: string;
  legacyColumns?: boolean;
}

export type SqlSource = 'pi' | 'pg';

/** Performance Insights while the details are unknown or some instance has it with a resource id. */
export function defaultSource(d: InstanceDetails | null): SqlSource {
  if (!d) return 'pi';
  return d.instances.some((i) => i.performanceInsights && i.resourceId) ? 'pi' : 'pg';
}

export function piInstances(d: InstanceDetails | null) {
  return (d?.instances ?? []).filter((i) => i.performanceInsights && i.resourceId);
}

/** Bar widths in percent of the largest, at least 1.5. */
export function barWidths(loads: readonly number[]): number[] {
  const max = Math.max(0, ...loads);
  return loads.map((l) => (max > 0 ? Math.max(1.5, (l / max) * 100) : 1.5));
}

export function shareText(load: number, all: readonly PiStatement[]): string {
  const total = all.reduce((s, x) => s + x.load, 0);
  return total > 0 ? `${((load / total) * 100).toFixed(1)}%` : '—';
}

export function rowsPerCall(s: TopStatement): string {
  return s.calls > 0 ? (s.rows / s.calls).toFixed(1) : '—';
}

export function cacheHitRatio(s: TopStatement): string {
  const all = s.sharedBlksHit + s.sharedBlksRead;
  return all > 0 ? `${((s.sharedBlksHit / all) * 100).toFixed(1)}%` : '—';
}

export const count = (v: number | null | undefined) => (v === null || v === undefined ? '—' : Math.round(v).toLocaleString('en-US'));
export const duration = (v: number | null | undefined) => (v === null || v === undefined ? '—' : durationText(v));
export const aas = (v: number) => compact(v);

export function statementNote(query: string): string {
  return query.startsWith('<insufficient privilege>') ? m.privilegeNote : m.parametersNote;
}

export function collapse(sql: string): string {
  return sql.replace(/\s+/g, ' ').trim();
}
