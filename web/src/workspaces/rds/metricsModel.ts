import { m } from './messages';
import { formatMoment } from '../../lib/format';

// The metrics view's pure rules: the catalogue, the chosen metrics and where they come from, the
// requests of one load, the time window, the value formats and the reasons a card is empty.

export type Unit = 'percent' | 'credits' | 'sessions' | 'bytes' | 'count' | 'perSecond' | 'secondsAsMs' | 'bytesPerSecond' | 'seconds' | 'ms' | 'acu';
export type Scope = 'pi' | 'aurora' | 'nonAurora' | 'serverless' | 'replica' | '';

export interface CatalogueEntry {
  name: string;
  label: string;
  category: string;
  unit: Unit;
  scope: Scope;
  lowIsBad?: boolean;
  clusterOnly?: boolean;
}

const e = (name: string, label: string, category: string, unit: Unit, scope: Scope = '', flags: { lowIsBad?: boolean; clusterOnly?: boolean } = {}): CatalogueEntry => ({ name, label, category, unit, scope, ...flags });

export const CATEGORIES = ['Compute', 'Memory', 'Connections', 'Storage', 'I/O', 'Network', 'Replication', 'Postgres', 'Serverless'];

export const CATALOGUE: readonly CatalogueEntry[] = [
  e('CPUUtilization', 'CPU utilization', 'Compute', 'percent'),
  e('CPUCreditBalance', 'CPU credit balance', 'Compute', 'credits', '', { lowIsBad: true }),
  e('DBLoad', 'DB load', 'Compute', 'sessions', 'pi'),
  e('DBLoadCPU', 'DB load (CPU)', 'Compute', 'sessions', 'pi'),
  e('DBLoadNonCPU', 'DB load (non-CPU)', 'Compute', 'sessions', 'pi'),
  e('FreeableMemory', 'Freeable memory', 'Memory', 'bytes', '', { lowIsBad: true }),
  e('SwapUsage', 'Swap usage', 'Memory', 'bytes'),
  e('DatabaseConnections', 'Connections', 'Connections', 'count'),
  e('FreeStorageSpace', 'Free storage', 'Storage', 'bytes', 'nonAurora', { lowIsBad: true }),
  e('FreeLocalStorage', 'Free local storage', 'Storage', 'bytes', 'aurora', { lowIsBad: true }),
  e('VolumeBytesUsed', 'Volume used', 'Storage', 'bytes', 'aurora', { clusterOnly: true }),
  e('ReadIOPS', 'Read IOPS', 'I/O', 'perSecond'),
  e('WriteIOPS', 'Write IOPS', 'I/O', 'perSecond'),
  e('ReadLatency', 'Read latency', 'I/O', 'secondsAsMs'),
  e('WriteLatency', 'Write latency', 'I/O', 'secondsAsMs'),
  e('ReadThroughput', 'Read throughput', 'I/O', 'bytesPerSecond'),
  e('WriteThroughput', 'Write throughput', 'I/O', 'bytesPerSecond'),
  e('DiskQueueDepth', 'Disk queue depth', 'I/O', 'count'),
  e('NetworkReceiveThroughput', 'Network receive', 'Network', 'bytesPerSecond'),
  e('NetworkTransmitThroughput', 'Network transmit', 'Network', 'bytesPerSecond'),
  e('ReplicaLag', 'Replica lag', 'Replication', 'seconds', 'replica'),
  e('AuroraReplicaLag', 'Aurora replica lag', 'Replication', 'ms', 'aurora'),
  e('OldestReplicationSlotLag', 'Oldest replication slot lag', 'Replication', 'bytes'),
  e('TransactionLogsDiskUsage', 'Transaction logs disk usage', 'Replication', 'bytes', 'nonAurora'),
  e('MaximumUsedTransactionIDs', 'Max used transaction IDs', 'Postgres', 'count'),
  e('Deadlocks', 'Deadlocks', 'Postgres', 'perSecond'),
  e('BufferCacheHitRatio', 'Buffer cache hit ratio', 'Postgres', 'percent', 'aurora', { lowIsBad: true }),
  e('CommitThroughput', 'Commit throughput', 'Postgres', 'perSecond', 'aurora'),
  e('ServerlessDatabaseCapacity', 'Serverless capacity', 'Serverless', 'acu', 'serverless'),
  e('ACUUtilization', 'ACU utilization', 'Serverless', 'percent', 'serverless'),
];

const BY_NAME = new Map(CATALOGUE.map((c) => [c.name, c]));
export const entryOf = (name: string): CatalogueEntry | undefined => BY_NAME.get(name);

export interface MetricsInstance {
  identifier: string;
  role: string;
  instanceClass?: string | null;
  performanceInsights: boolean;
  resourceId: string | null;
  readReplica: boolean;
}

export interface InstanceDetails {
  region?: string;
  clusterIdentifier?: string | null;
  aurora?: boolean;
  serverless: boolean;
  instances: MetricsInstance[];
}

export interface TargetShape {
  identifier: string;
  kind: string;
}

export interface MetricPoint {
  t: number;
  v: number;
}

export interface MetricSeries {
  metric: string;
  stat?: string;
  points: MetricPoint[];
}

// ---- chosen metrics ----

export const metricsKey = (targetKey: string) => `calderix.rds.metrics.${targetKey}`;
export const DEFAULT_METRICS_KEY = 'calderix.rds.metrics.default';

/** A stored list: only catalogue names, once each; anything unreadable is absent. */
export function parseMetricList(raw: string | null): string[] | null {
  if (raw === null) return null;
  try {
    const v = JSON.parse(raw);
    if (!Array.isArray(v)) return null;
    const out: string[] = [];
    for (const n of v) if (typeof n === 'string' && BY_NAME.has(n) && !out.includes(n)) out.push(n);
    return out;
  } catch {
    return null;
  }
}

export function inCatalogueOrder(names: readonly string[]): string[] {
  return CATALOGUE.map((c) => c.name).filter((n) => names.includes(n));
}

export function recommendedSet(t: TargetShape, d: InstanceDetails | null): string[] {
  const aurora = t.kind === 'auroraCluster';
  const out = ['CPUUtilization', 'DatabaseConnections', 'FreeableMemory', aurora ? 'VolumeBytesUsed' : 'FreeStorageSpace', 'ReadLatency', 'WriteLatency'];
  const instances = d?.instances ?? [];
  if (instances.some((i) => i.performanceInsights)) out.push('DBLoad');
  if (aurora && instances.length > 1) out.push('AuroraReplicaLag');
  else if (t.kind === 'multiAzCluster' || instances.some((i) => i.readReplica)) out.push('ReplicaLag');
  if (d?.serverless) out.push('ServerlessDatabaseCapacity');
  return out;
}

export type MetricSource = 'saved' | 'default' | 'recommended';

export function chosenMetrics(saved: string[] | null, fallback: string[] | null, recommended: string[]): { names: string[]; source: MetricSource } {
  if (saved) return { names: saved, source: 'saved' };
  if (fallback) return { names: fallback, source: 'default' };
  return { names: recommended, source: 'recommended' };
}

export function sourceText(source: MetricSource): string {
  return source === 'saved' ? m.sourceSaved : source === 'default' ? m.sourceDefault : m.sourceRecommended;
}

export function toggleMetric(names: readonly string[], name: string): string[] {
  return inCatalogueOrder(names.includes(name) ? names.filter((n) => n !== name) : [...names, name]);
}

export function searchCatalogue(search: string): CatalogueEntry[] {
  const s = search.trim().toLowerCase();
  if (!s) return [...CATALOGUE];
  return CATALOGUE.filter((c) => c.label.toLowerCase().includes(s) || c.name.toLowerCase().includes(s) || c.category.toLowerCase().includes(s));
}

// ---- scope and requests ----

export const WHOLE_CLUSTER = '__cluster__';

export function isCluster(t: TargetShape): boolean {
  return t.kind === 'auroraCluster' || t.kind === 'multiAzCluster';
}

/** The default scope: the writer, else the first instance, else the whole cluster. */
export function defaultScope(d: InstanceDetails | null): string {
  const instances = d?.instances ?? [];
  return (instances.find((i) => i.role === 'writer') ?? instances[0])?.identifier ?? WHOLE_CLUSTER;
}

export interface MetricsRequestPart {
  dimension: 'instance' | 'cluster';
  identifier: string;
  metrics: string[];
}

export function requestParts(t: TargetShape, scope: string, names: readonly string[]): MetricsRequestPart[] {
  if (isCluster(t) && scope === WHOLE_CLUSTER) return [{ dimension: 'cluster', identifier: t.identifier, metrics: [...names] }];
  const instanceNames = names.filter((n) => !entryOf(n)?.clusterOnly);
  const clusterNames = names.filter((n) => entryOf(n)?.clusterOnly);
  const parts: MetricsRequestPart[] = [];
  // An instance target never asks for a cluster-only metric.
  if (instanceNames.length > 0) parts.push({ dimension: 'instance', identifier: isCluster(t) ? scope : t.identifier, metrics: instanceNames });
  if (isCluster(t) && clusterNames.length > 0) parts.push({ dimension: 'cluster', identifier: t.identifier, metrics: clusterNames });
  return parts;
}

export const RANGES = [
  { value: '1h', label: 'Last 1 hour', ms: 3_600_000 },
  { value: '3h', label: 'Last 3 hours', ms: 3 * 3_600_000 },
  { value: '12h', label: 'Last 12 hours', ms: 12 * 3_600_000 },
  { value: '24h', label: 'Last 24 hours', ms: 24 * 3_600_000 },
  { value: '7d', label: 'Last 7 days', ms: 7 * 24 * 3_600_000 },
] as const;

export function rangeMs(value: string): number {
  return RANGES.find((r) => r.value === value)?.ms ?? 3_600_000;
}

/** Ends at the current time floored to the minute, one range long. */
export function windowFor(range: string, now: number): { startMs: number; endMs: number } {
  const endMs = Math.floor(now / 60_000) * 60_000;
  return { startMs: endMs - rangeMs(range), endMs };
}

export function periodText(seconds: number): string {
  return seconds >= 3600 ? `${seconds / 3600}-h` : `${Math.round(seconds / 60)}-min`;
}

export function metricsCacheKey(profile: string, region: string, identifier: string, scope: string, range: string, names: readonly string[]): string {
  return [profile, region, identifier, scope, range, names.join(',')].join('\0');
}

export interface CachedMetrics {
  series: MetricSeries[];
  periodSeconds: number;
  startMs: number;
  endMs: number;
  at: number;
}

export class MetricsCache {
  private readonly entries = new Map<string, CachedMetrics>();
  constructor(private readonly ttlMs = 5 * 60_000) {}
  get(key: string, now: number): CachedMetrics | null {
    const hit = this.entries.get(key);
    return hit && now - hit.at < this.ttlMs ? hit : null;
  }
  put(key: string, value: CachedMetrics): void {
    this.entries.set(key, value);
  }
}

/** Why a card has no points, or null. */
export function noDataReason(entry: CatalogueEntry, t: TargetShape, d: InstanceDetails | null): string | null {
  const aurora = t.kind === 'auroraCluster';
  if (entry.clusterOnly && !isCluster(t)) return m.reasons.cluster;
  if (entry.scope === 'pi' && !(d?.instances ?? []).some((i) => i.performanceInsights)) return m.reasons.pi;
  if (entry.scope === 'aurora' && !aurora) return m.reasons.aurora;
  if (entry.scope === 'nonAurora' && aurora) return m.reasons.nonAurora;
  if (entry.scope === 'serverless' && !d?.serverless) return m.reasons.serverless;
  return null;
}

export function yDomain(entry: CatalogueEntry, points: readonly MetricPoint[]): [number | 'auto', number | 'auto'] {
  const values = points.map((p) => p.v);
  if (entry.name === 'BufferCacheHitRatio') return [Math.max(0, Math.floor(Math.min(...values, 100) - 1)), 100];
  if (entry.unit === 'percent') return [0, Math.max(100, ...values)];
  return [0, 'auto'];
}

export function peakText(entry: CatalogueEntry, points: readonly MetricPoint[]): string | null {
  if (points.length === 0) return null;
  const values = points.map((p) => p.v);
  return entry.lowIsBad ? m.min(formatValue(entry.unit, Math.min(...values))) : m.peak(formatValue(entry.unit, Math.max(...values)));
}

// ---- value formats ----

function withSeparators(n: number): string {
  return Math.round(n).toLocaleString('en-US');
}

export function compact(v: number): string {
  const a = Math.abs(v);
  if (a >= 1e9) return `${(v / 1e9).toFixed(1)}B`;
  if (a >= 1e6) return `${(v / 1e6).toFixed(1)}M`;
  if (a >= 1e4) return `${(v / 1e3).toFixed(1)}K`;
  if (a >= 100 || Number.isInteger(v)) return withSeparators(v);
  return a >= 10 ? v.toFixed(1) : v.toFixed(2);
}

export function bytesText(v: number): string {
  const units = ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB'];
  let x = v;
  let i = 0;
  while (Math.abs(x) >= 1024 && i < units.length - 1) {
    x /= 1024;
    i += 1;
  }
  const text = i === 0 || Math.abs(x) >= 100 ? String(Math.round(x)) : x.toFixed(1);
  return `${text} ${units[i]}`;
}

export function durationText(ms: number): string {
  if (ms === 0) return '0 ms';
  const a = Math.abs(ms);
  if (a >= 60_000) return `${(ms / 60_000).toFixed(1)} min`;
  if (a >= 1_000) return `${(ms / 1_000).toFixed(2)} s`;
  if (a >= 10) return `${Math.round(ms)} ms`;
  return `${a >= 1 ? ms.toFixed(1) : ms.toFixed(2)} ms`;
}

export function formatValue(unit: Unit, v: number): string {
  switch (unit) {
    case 'percent':
      return `${Math.abs(v) < 10 ? v.toFixed(1) : Math.round(v)}%`;
    case 'bytes':
      return bytesText(v);
    case 'bytesPerSecond':
      return `${bytesText(v)}/s`;
    case 'perSecond':
      return `${compact(v)}/s`;
    case 'secondsAsMs':
      return durationText(v * 1000);
    case 'ms':
      return durationText(v);
    case 'seconds':
      if (Math.abs(v) >= 1) return `${Math.abs(v) >= 10 ? Math.round(v) : v.toFixed(1)} s`;
      return durationText(v * 1000);
    case 'sessions':
      return `${v.toFixed(2)} AAS`;
    case 'acu':
      return `${v.toFixed(1)} ACU`;
    default:
      return compact(v);
  }
}

export function axisTick(unit: Unit, v: number): string {
  if (unit === 'percent') return `${Math.round(v)}%`;
  if (unit === 'bytes' || unit === 'bytesPerSecond') return bytesText(v).replace(' ', '');
  if (unit === 'secondsAsMs' || unit === 'ms') return durationText(unit === 'ms' ? v : v * 1000).replace(' ', '');
  const a = Math.abs(v);
  if (a >= 1e9) return `${Math.round(v / 1e9)}B`;
  if (a >= 1e6) return `${Math.round(v / 1e6)}M`;
  if (a >= 1e4) return `${Math.round(v / 1e3)}K`;
  return withSeparators(v);
}

/** Dates on the time axis for windows over 36 hours, else times of day. */
export function timeTick(t: number, windowMs: number): string {
  return formatMoment(t, windowMs > 36 * 3_600_000 ? 'monthDay' : 'hourMinute');
}

export function hhmm(t: number): string {
  return formatMoment(t, 'hourMinute');
}
