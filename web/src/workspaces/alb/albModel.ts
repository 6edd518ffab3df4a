import { formatBytes, formatCount, formatElapsed, formatMoment } from '../../lib/format';
import type { Tone } from '../../kit/tone';
import { m } from './messages';

// The load balancer access logs workspace's pure model: the list's words and tones, the windows,
// the insights cache and the formats of the summary, banners and tables.

export interface AccessLogSettings {
  enabled: boolean;
  bucket: string | null;
  prefix: string | null;
}

export interface LoadBalancer {
  arn: string;
  name: string;
  type: string;
  scheme: string | null;
  state: string | null;
  dnsName: string | null;
  vpcId: string | null;
  createdAt: number | null;
  accessLogs: AccessLogSettings;
  accessLogsError: string | null;
}

export interface LoadBalancerList {
  region: string;
  loadBalancers: LoadBalancer[];
  truncated: boolean;
}

export interface LatencyStats {
  avg: number | null;
  p50: number | null;
  p95: number | null;
  p99: number | null;
  max: number | null;
}

export interface GroupRow {
  key: string;
  requests: number;
  share: number;
  status4xx: number;
  status5xx: number;
  bytesIn: number;
  bytesOut: number;
  latency: LatencyStats;
}

export interface RequestRow {
  time: number;
  client: string;
  target: string | null;
  method: string;
  url: string;
  elbStatus: number | null;
  targetStatus: string | null;
  requestMs: number | null;
  targetMs: number | null;
  responseMs: number | null;
  totalMs: number | null;
  userAgent: string | null;
  errorReason: string | null;
  classification: string | null;
  traceId: string | null;
}

export interface TimelinePoint {
  t: number;
  status2xx: number;
  status3xx: number;
  status4xx: number;
  status5xx: number;
  statusOther: number;
  p50: number | null;
  p95: number | null;
}

export type GroupName = 'routes' | 'hosts' | 'targets' | 'targetGroups' | 'clients' | 'userAgents' | 'statusCodes' | 'errors';

/** The tabs under the chart: a breakdown each, the status codes with the error reasons, the slowest and the failed requests. */
export type ResultTab = 'routes' | 'hosts' | 'targets' | 'targetGroups' | 'clients' | 'userAgents' | 'status' | 'slow' | 'errors';
export const RESULT_TABS: readonly ResultTab[] = ['routes', 'hosts', 'targets', 'targetGroups', 'clients', 'userAgents', 'status', 'slow', 'errors'];

export interface Insights {
  summary: {
    requests: number;
    status2xx: number;
    status3xx: number;
    status4xx: number;
    status5xx: number;
    statusOther: number;
    target5xx: number;
    elbErrors: number;
    bytesIn: number;
    bytesOut: number;
    latency: LatencyStats;
    uniqueClients: number;
  };
  timeline: TimelinePoint[];
  groups: Record<GroupName, GroupRow[]>;
  slowest: RequestRow[];
  recentErrors: RequestRow[];
  meta: {
    filesRead: number;
    filesMatched: number;
    filesFailed: number;
    bytesRead: number;
    linesParsed: number;
    linesSkipped: number;
    linesOutsideWindow: number;
    truncated: boolean;
    coveredFrom: number | null;
    groupsCapped: boolean;
    bucket: string;
    prefix: string;
    windowStart: number;
    windowEnd: number;
    bucketMs: number;
  };
}

export interface Progress {
  requestId: string;
  phase: 'listing' | 'downloading';
  filesDone: number;
  filesTotal: number;
  bytesRead: number;
}

export function typeChip(type: string): string {
  if (type === 'application') return 'ALB';
  if (type === 'network') return 'NLB';
  if (type === 'gateway') return 'GWLB';
  return type.toUpperCase();
}

export function stateTone(state: string | null): Tone {
  if (state === 'active') return 'success';
  if (state === 'failed') return 'danger';
  if (state === 'provisioning') return 'info';
  return 'warning';
}

export function isAnalysable(lb: LoadBalancer): boolean {
  return lb.type === 'application' && lb.accessLogs.enabled && !!lb.accessLogs.bucket;
}

/** "s3://bucket/prefix/", "s3://bucket/" without a prefix, "—" without a bucket. */
export function logLocation(settings: AccessLogSettings | null | undefined): string {
  if (!settings?.bucket) return '—';
  const prefix = (settings.prefix ?? '').replace(/^\/+|\/+$/g, '');
  return `s3://${settings.bucket}/${prefix ? `${prefix}/` : ''}`;
}

export type NotAnalysable = 'gateway' | 'unreadable' | 'network' | 'off';

/** Why a load balancer's logs cannot be read here, or null when they can. */
export function notAnalysable(lb: LoadBalancer): NotAnalysable | null {
  if (isAnalysable(lb)) return null;
  if (lb.type === 'gateway') return 'gateway';
  if (lb.accessLogsError) return 'unreadable';
  if (lb.accessLogs.enabled) return 'network';
  return 'off';
}

export function filterLoadBalancers(list: readonly LoadBalancer[], query: string): LoadBalancer[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter((lb) => lb.name.toLowerCase().includes(q) || (lb.dnsName ?? '').toLowerCase().includes(q));
}

export const RANGES = [
  { value: '15m', label: '15m', minutes: 15 },
  { value: '1h', label: '1h', minutes: 60 },
  { value: '3h', label: '3h', minutes: 180 },
  { value: '12h', label: '12h', minutes: 720 },
  { value: '24h', label: '24h', minutes: 1440 },
  { value: '7d', label: '7d', minutes: 10080 },
] as const;
export type RangeValue = (typeof RANGES)[number]['value'];
export const DEFAULT_RANGE: RangeValue = '1h';

export function rangeMinutes(range: RangeValue): number {
  return RANGES.find((r) => r.value === range)?.minutes ?? 60;
}

/** The window of a range: it ends at the current time rounded down to the minute. */
export function windowFor(minutes: number, now: number): { startMs: number; endMs: number } {
  const endMs = Math.floor(now / 60000) * 60000;
  return { startMs: endMs - minutes * 60000, endMs };
}

export function insightsKey(profile: string, region: string, arn: string, minutes: number): string {
  return [profile, region, arn, minutes].join('|');
}

export const CACHE_FRESH_MS = 5 * 60 * 1000;

/** Answers kept for the page's life, fresh for five minutes. */
export class InsightsCache {
  private readonly entries = new Map<string, { at: number; answer: Insights }>();
  get(key: string, now: number): { at: number; answer: Insights } | null {
    const e = this.entries.get(key);
    return e && now - e.at < CACHE_FRESH_MS ? e : null;
  }
  put(key: string, answer: Insights, at: number): void {
    this.entries.set(key, { at, answer });
  }
}

export function formatLatency(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return '—';
  if (ms === 0) return '0ms';
  if (ms < 1) return `${ms.toFixed(2)}ms`;
  if (ms < 10) return `${ms.toFixed(1)}ms`;
  return formatElapsed(ms);
}

export function formatPercent(part: number, whole: number | null | undefined): string {
  if (!whole) return '—';
  const p = (part / whole) * 100;
  if (p === 0) return '0%';
  if (p < 0.1) return `${p.toFixed(2)}%`;
  if (p < 10) return `${p.toFixed(1)}%`;
  return `${Math.round(p)}%`;
}

export function fiveXxTone(count: number, requests: number): Tone {
  if (!requests || !count) return 'success';
  return count / requests <= 0.01 ? 'warning' : 'danger';
}

export function fourXxTone(count: number, requests: number): Tone | undefined {
  return requests > 0 && count / requests > 0.1 ? 'warning' : undefined;
}

export function httpStatusTone(status: number | null | undefined): Tone {
  if (!status) return 'muted';
  if (status >= 500) return 'danger';
  if (status >= 400) return 'warning';
  if (status >= 300) return 'neutral';
  return 'success';
}

/** A status as written: "-" or a missing one shows "—". */
export function statusText(status: number | string | null | undefined): string {
  if (status === null || status === undefined || status === '' || status === '-') return '—';
  return String(status);
}

export function progressText(progress: Progress | null, bucket: string): string {
  if (!progress || progress.phase === 'listing') return m.listing(bucket);
  if (progress.filesTotal > 0) return m.reading(progress.filesDone, progress.filesTotal, formatBytes(progress.bytesRead));
  return m.noFilesInRange;
}

export function truncatedText(meta: Insights['meta'], formatTime: (ms: number) => string): string | null {
  if (!meta.truncated) return null;
  return m.truncated(meta.filesRead, meta.filesMatched) + (meta.coveredFrom !== null ? m.coveringFrom(formatTime(meta.coveredFrom)) : '') + m.chooseShorter;
}

export function failedFilesText(n: number): string | null {
  if (n <= 0) return null;
  return n === 1 ? m.oneFileFailed : m.filesFailed(n);
}

export function statusBarText(meta: Insights['meta']): string {
  const parts = [
    meta.filesRead === 1 ? m.oneFile : m.files(formatCount(meta.filesRead)),
    m.compressed(formatBytes(meta.bytesRead)),
    m.lines(formatCount(meta.linesParsed)),
  ];
  return parts.join(' · ') + (meta.linesSkipped > 0 ? m.unreadable(formatCount(meta.linesSkipped)) : '');
}

/** "<n>-hour", "<n>-minute" or "<n>-second" buckets. */
export function bucketText(bucketMs: number): string {
  if (bucketMs % 3600000 === 0) return m.buckets(`${bucketMs / 3600000}-hour`);
  if (bucketMs % 60000 === 0) return m.buckets(`${bucketMs / 60000}-minute`);
  return m.buckets(`${Math.round(bucketMs / 1000)}-second`);
}

export interface ChartPoint extends TimelinePoint {
  requests: number;
}

export const STATUS_SERIES = [
  { key: 'status2xx', label: '2xx', always: true },
  { key: 'status3xx', label: '3xx', always: false },
  { key: 'status4xx', label: '4xx', always: false },
  { key: 'status5xx', label: '5xx', always: false },
  { key: 'statusOther', label: 'No response', always: false },
] as const;

/** The status classes the chart draws: 2xx always, the others when any bucket has them. */
export function chartSeries(points: readonly TimelinePoint[]): (typeof STATUS_SERIES)[number][] {
  return STATUS_SERIES.filter((s) => s.always || points.some((p) => p[s.key] > 0));
}

/** The chart's buckets; a minute without requests has no p95, so the line breaks there. */
export function chartPoints(points: readonly TimelinePoint[]): ChartPoint[] {
  return points.map((p) => {
    const requests = p.status2xx + p.status3xx + p.status4xx + p.status5xx + p.statusOther;
    return { ...p, requests, p95: requests > 0 ? p.p95 : null };
  });
}

/** The time axis: hour and minute, or month, day and hour when the window passes a day. */
export function axisTime(t: number, windowMs: number): string {
  return formatMoment(t, windowMs > 86400000 ? 'monthDayHour' : 'hourMinute');
}

/** A 4xx or 5xx cell: the count and its share of the row's requests, "0" when none. */
export function errorCellText(count: number, requests: number): string {
  if (!count) return '0';
  return `${formatCount(count)} (${formatPercent(count, requests)})`;
}

export function errorRatio(count: number, requests: number): number {
  return requests ? count / requests : 0;
}
