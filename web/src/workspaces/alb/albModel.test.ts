import { describe, expect, it } from 'vitest';
import {
  bucketText,
  chartPoints,
  chartSeries,
  CACHE_FRESH_MS,
  errorCellText,
  failedFilesText,
  filterLoadBalancers,
  fiveXxTone,
  formatLatency,
  formatPercent,
  fourXxTone,
  httpStatusTone,
  InsightsCache,
  insightsKey,
  logLocation,
  notAnalysable,
  progressText,
  statusBarText,
  statusText,
  truncatedText,
  typeChip,
  windowFor,
  type Insights,
  type LoadBalancer,
  type TimelinePoint,
} from './albModel';

const lb = (over: Partial<LoadBalancer> = {}): LoadBalancer => ({
  arn: 'arn:aws:elasticloadbalancing:eu-west-1:1:loadbalancer/app/web/1',
  name: 'web',
  type: 'application',
  scheme: 'internet-facing',
  state: 'active',
  dnsName: 'web-1.elb.amazonaws.com',
  vpcId: 'vpc-1',
  createdAt: null,
  accessLogs: { enabled: true, bucket: 'logs', prefix: 'alb' },
  accessLogsError: null,
  ...over,
});

const meta = (over: Partial<Insights['meta']> = {}): Insights['meta'] => ({
  filesRead: 3, filesMatched: 3, filesFailed: 0, bytesRead: 2048, linesParsed: 1200, linesSkipped: 0, linesOutsideWindow: 0,
  truncated: false, coveredFrom: null, groupsCapped: false, bucket: 'logs', prefix: 'alb', windowStart: 0, windowEnd: 3600000, bucketMs: 30000,
  ...over,
});

describe('albModel', () => {
  it.each([
    [null, '—'], [0, '0ms'], [0.456, '0.46ms'], [4.25, '4.3ms'], [12.5, '13ms'], [1500, '1.50s'], [75000, '1m 15s'],
  ])('latency %s → %s', (ms, text) => expect(formatLatency(ms)).toBe(text));

  it.each([
    [1, 0, '—'], [0, 10, '0%'], [1, 2000, '0.05%'], [12, 1000, '1.2%'], [10, 1000, '1.0%'], [25, 100, '25%'],
  ])('percent %s of %s → %s', (part, whole, text) => expect(formatPercent(part, whole)).toBe(text));

  it('tones', () => {
    expect(fiveXxTone(12, 1000)).toBe('danger');
    expect(fiveXxTone(10, 1000)).toBe('warning');
    expect(fiveXxTone(0, 1000)).toBe('success');
    expect(fiveXxTone(3, 0)).toBe('success');
    expect(fourXxTone(101, 1000)).toBe('warning');
    expect(fourXxTone(100, 1000)).toBeUndefined();
    expect([null, 0, 200, 304, 404, 503].map(httpStatusTone)).toEqual(['muted', 'muted', 'success', 'neutral', 'warning', 'danger']);
    expect([null, '-', '', 502].map(statusText)).toEqual(['—', '—', '—', '502']);
  });

  it('a 15-minute window started at 10:07:42 covers 09:52:00 to 10:07:00', () => {
    const now = Date.UTC(2024, 4, 1, 10, 7, 42, 500);
    expect(windowFor(15, now)).toEqual({ startMs: Date.UTC(2024, 4, 1, 9, 52), endMs: Date.UTC(2024, 4, 1, 10, 7) });
  });

  it('keeps answers fresh for five minutes', () => {
    const cache = new InsightsCache();
    const key = insightsKey('dev', 'eu-west-1', 'arn', 60);
    expect(key).toBe('dev|eu-west-1|arn|60');
    cache.put(key, {} as Insights, 1000);
    expect(cache.get(key, 1000 + CACHE_FRESH_MS - 1)).not.toBeNull();
    expect(cache.get(key, 1000 + CACHE_FRESH_MS)).toBeNull();
    expect(cache.get('other', 1000)).toBeNull();
  });

  it('load balancer words', () => {
    expect(['application', 'network', 'gateway', 'classic'].map(typeChip)).toEqual(['ALB', 'NLB', 'GWLB', 'CLASSIC']);
    expect(logLocation({ enabled: true, bucket: 'b', prefix: '/a/b/' })).toBe('s3://b/a/b/');
    expect(logLocation({ enabled: true, bucket: 'b', prefix: '' })).toBe('s3://b/');
    expect(logLocation({ enabled: true, bucket: null, prefix: 'x' })).toBe('—');
    expect(notAnalysable(lb())).toBeNull();
    expect(notAnalysable(lb({ type: 'gateway' }))).toBe('gateway');
    expect(notAnalysable(lb({ accessLogs: { enabled: false, bucket: null, prefix: null }, accessLogsError: 'denied' }))).toBe('unreadable');
    expect(notAnalysable(lb({ type: 'network' }))).toBe('network');
    expect(notAnalysable(lb({ accessLogs: { enabled: true, bucket: null, prefix: null } }))).toBe('network');
    expect(notAnalysable(lb({ accessLogs: { enabled: false, bucket: 'b', prefix: null } }))).toBe('off');
    const list = [lb(), lb({ name: 'api', dnsName: 'Internal-API.elb' })];
    expect(filterLoadBalancers(list, 'internal').map((x) => x.name)).toEqual(['api']);
    expect(filterLoadBalancers(list, ' WEB ').map((x) => x.name)).toEqual(['web']);
  });

  it('progress, banners and the status bar', () => {
    expect(progressText(null, 'logs')).toBe('Listing log files in logs…');
    expect(progressText({ requestId: 'r', phase: 'downloading', filesDone: 2, filesTotal: 5, bytesRead: 2048 }, 'logs')).toBe('Reading 2 of 5 log files · 2.0 KB');
    expect(progressText({ requestId: 'r', phase: 'downloading', filesDone: 0, filesTotal: 0, bytesRead: 0 }, 'logs')).toBe('No log files in this range.');
    expect(truncatedText(meta(), String)).toBeNull();
    expect(truncatedText(meta({ truncated: true, filesRead: 600, filesMatched: 601, coveredFrom: 5 }), (t) => `T${t}`)).toBe(
      'Read the newest 600 of 601 log files (limit 600 files or 256 MiB per load), covering from T5. Choose a shorter range to read everything.',
    );
    expect([0, 1, 2].map(failedFilesText)).toEqual([null, '1 log file could not be read; figures exclude it.', '2 log files could not be read; figures exclude them.']);
    expect(statusBarText(meta())).toBe('3 files · 2.0 KB compressed · 1,200 lines');
    expect(statusBarText(meta({ filesRead: 1, linesSkipped: 2 }))).toBe('1 file · 2.0 KB compressed · 1,200 lines · 2 unreadable');
    expect([10000, 60000, 300000, 7200000].map(bucketText)).toEqual(['10-second buckets', '1-minute buckets', '5-minute buckets', '2-hour buckets']);
    expect(errorCellText(0, 10)).toBe('0');
    expect(errorCellText(3, 10)).toBe('3 (30%)');
  });

  it('draws 2xx always and the other classes when present', () => {
    const p = (over: Partial<TimelinePoint>): TimelinePoint => ({ t: 0, status2xx: 0, status3xx: 0, status4xx: 0, status5xx: 0, statusOther: 0, p50: null, p95: null, ...over });
    expect(chartSeries([p({}), p({ status5xx: 1 })]).map((s) => s.label)).toEqual(['2xx', '5xx']);
    expect(chartSeries([p({ statusOther: 2, status3xx: 1 })]).map((s) => s.label)).toEqual(['2xx', '3xx', 'No response']);
  });

  it('leaves the p95 line out of minutes without requests, so it breaks there', () => {
    const p = (over: Partial<TimelinePoint>): TimelinePoint => ({ t: 0, status2xx: 0, status3xx: 0, status4xx: 0, status5xx: 0, statusOther: 0, p50: null, p95: null, ...over });
    const points = chartPoints([p({ status2xx: 4, p95: 0.2 }), p({ p95: 0.2 }), p({ status5xx: 1, p95: 0.9 })]);
    expect(points.map((x) => [x.requests, x.p95])).toEqual([[4, 0.2], [0, null], [1, 0.9]]);
  });
});
