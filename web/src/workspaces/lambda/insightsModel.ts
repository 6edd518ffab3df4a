// The Insights panel's model: its answers, the page's memory cache of them and the header line.
import type { TimeRange } from '../../controls/timeRange';
import { formatLambdaCount, formatLambdaDuration, formatLambdaRate, formatScannedBytes } from './lambdaFormat';

export interface MetricTotals {
  invocations: number;
  errors: number;
  throttles: number;
  errorRate: number | null;
  durationAvg: number | null;
  durationP50: number | null;
  durationP95: number | null;
  durationP99: number | null;
  maxConcurrency: number | null;
}

export interface MetricPoint {
  timestamp: number;
  invocations: number;
  errors: number;
  throttles: number;
  durationP50: number | null;
  durationP95: number | null;
  durationP99: number | null;
  concurrency: number | null;
}

export interface LambdaMetrics {
  totals: MetricTotals;
  points: MetricPoint[];
  periodSeconds: number;
}

export interface ColdStarts {
  status: 'complete' | 'partial' | 'missing';
  coldStarts: number;
  coldStartRate: number | null;
  avgInitDurationMs: number | null;
  maxInitDurationMs: number | null;
  recordsScanned: number;
  bytesScanned: number;
  points: { timestamp: number; coldStarts: number }[];
}

export interface InsightsEntry {
  metrics: LambdaMetrics;
  cold: ColdStarts;
  storedAt: number;
}

/** How long a cached pair of answers is used as it is. */
export const INSIGHTS_CACHE_MS = 300_000;

export function insightsKey(profile: string, region: string, functionName: string, logGroup: string, range: TimeRange): string {
  return JSON.stringify([profile, region, functionName, logGroup, [range.preset, range.customStart ?? null, range.customEnd ?? null]]);
}

/**
 * Answers of the panel, kept for the page's life and shared by every function shown on it. An
 * entry holds both answers; it is fresh for five minutes after it was stored.
 */
export class InsightsCache {
  private readonly entries = new Map<string, InsightsEntry>();

  constructor(private readonly now: () => number = Date.now) {}

  fresh(key: string): InsightsEntry | null {
    const entry = this.entries.get(key);
    if (!entry) return null;
    return this.now() - entry.storedAt < INSIGHTS_CACHE_MS ? entry : null;
  }

  store(key: string, metrics: LambdaMetrics, cold: ColdStarts): void {
    this.entries.set(key, { metrics, cold, storedAt: this.now() });
  }

  /** A tick's new metrics replace the entry's; its age stays that of the cold-start answer. */
  replaceMetrics(key: string, metrics: LambdaMetrics): void {
    const entry = this.entries.get(key);
    if (entry) this.entries.set(key, { ...entry, metrics });
  }
}

export function periodText(periodSeconds: number): string {
  return periodSeconds >= 3600 ? `${Math.round(periodSeconds / 3600)}h periods` : `${Math.round(periodSeconds / 60)}m periods`;
}

/** The header line after the "Insights" toggle. */
export function insightsHeaderText({ rangeLabel, periodSeconds, updatedAt, expanded }: {
  rangeLabel: string;
  periodSeconds: number | null;
  updatedAt: string | null;
  expanded: boolean;
}): string {
  let text = rangeLabel;
  if (periodSeconds !== null) text += ` · ${periodText(periodSeconds)}`;
  if (updatedAt !== null) text += ` · metrics updated ${updatedAt}`;
  if (!expanded) text += ' · range also applies to log search';
  return text;
}

/** Whether an auto-refresh tick reads the metrics again. */
export function tickRefreshes({ expanded, profile, metricsLoading, range }: { expanded: boolean; profile: string; metricsLoading: boolean; range: TimeRange }): boolean {
  return expanded && profile !== '' && !metricsLoading && range.preset !== 'custom';
}

export const insightsTexts = {
  toggle: 'Insights',
  refresh: 'Refresh insights',
  metricsFailed: 'Could not load Lambda metrics.',
  coldFailed: 'Could not analyze cold starts.',
  tiles: { invocations: 'Invocations', errors: 'Errors', throttles: 'Throttles', p95: 'Duration p95', concurrency: 'Concurrency', coldStarts: 'Cold starts' },
  peakConcurrency: (n: string) => `Peak concurrency ${n}`,
  sumOverRange: 'Sum over range',
  errorRate: (rate: string) => `${rate} error rate`,
  throttled: 'Requests rejected',
  noThrottles: 'None in range',
  p95Title: (avg: string) => `Duration p95 · avg ${avg}`,
  percentiles: (p50: string, p99: string) => `p50 ${p50} · p99 ${p99}`,
  maxConcurrent: 'Max concurrent executions',
  scanning: 'Scanning logs…',
  noLogGroup: 'No log group yet',
  initFigures: (avg: string, max: string) => `Init avg ${avg} · max ${max}`,
  fromReports: 'From REPORT lines',
  metricsFooter: 'Metrics from CloudWatch AWS/Lambda.',
  coldFooter: 'Cold starts come from a Logs Insights query over REPORT lines, which scans the log group and is billed per GB',
  scanned: (records: number, bytes: number) => ` · scanned ${records.toLocaleString('en-US')} records, ${formatScannedBytes(bytes)}`,
  coldPartial: 'Query still running after 25 s; cold-start values are partial.',
} as const;

/** The footer sentence about the cold-start query. */
export function coldFooter(cold: ColdStarts | null): string {
  const scanned = cold && cold.status !== 'missing' ? insightsTexts.scanned(cold.recordsScanned, cold.bytesScanned) : '';
  return `${insightsTexts.coldFooter}${scanned}.`;
}

/** The detail line of the cold-start tile. */
export function coldDetail(cold: ColdStarts | null, error: string | null): string {
  if (error) return error;
  if (!cold) return insightsTexts.scanning;
  if (cold.status === 'missing') return insightsTexts.noLogGroup;
  if (cold.avgInitDurationMs !== null) return insightsTexts.initFigures(formatLambdaDuration(cold.avgInitDurationMs), formatLambdaDuration(cold.maxInitDurationMs));
  return insightsTexts.fromReports;
}

/** The value of the cold-start tile: the count and its rate. */
export function coldValue(cold: ColdStarts | null): string {
  if (!cold || cold.status === 'missing') return '—';
  return `${formatLambdaCount(cold.coldStarts)} (${formatLambdaRate(cold.coldStartRate)})`;
}
