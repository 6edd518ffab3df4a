import { describe, expect, it } from 'vitest';
import {
  coldDetail,
  coldFooter,
  coldValue,
  InsightsCache,
  insightsHeaderText,
  insightsKey,
  periodText,
  tickRefreshes,
  type ColdStarts,
  type LambdaMetrics,
} from './insightsModel';

const metrics = (invocations: number): LambdaMetrics => ({
  totals: { invocations, errors: 0, throttles: 0, errorRate: null, durationAvg: null, durationP50: null, durationP95: null, durationP99: null, maxConcurrency: null },
  points: [],
  periodSeconds: 60,
});
const cold = (extra: Partial<ColdStarts> = {}): ColdStarts => ({
  status: 'complete',
  coldStarts: 1,
  coldStartRate: 33.333,
  avgInitDurationMs: 150.5,
  maxInitDurationMs: 150.5,
  recordsScanned: 12_345,
  bytesScanned: 3 * 1024 * 1024,
  points: [],
  ...extra,
});

describe('Insights memory cache', () => {
  it.each([
    [0, true],
    [299_999, true],
    [300_000, false],
    [3_600_000, false],
  ])('an entry %d ms old is fresh: %s', (age, fresh) => {
    let now = 1_000_000;
    const cache = new InsightsCache(() => now);
    const key = insightsKey('dev', 'eu-west-1', 'orders-api', '/aws/lambda/orders-api', { preset: '3h' });
    cache.store(key, metrics(5), cold());
    now += age;
    expect(cache.fresh(key) !== null).toBe(fresh);
  });

  it('keys every input apart and keeps the entries of other functions', () => {
    const cache = new InsightsCache(() => 0);
    const base = ['dev', 'eu-west-1', 'orders-api', '/aws/lambda/orders-api'] as const;
    const key = insightsKey(...base, { preset: '3h' });
    cache.store(key, metrics(1), cold());
    const others = [
      insightsKey('prod', base[1], base[2], base[3], { preset: '3h' }),
      insightsKey(base[0], 'us-east-1', base[2], base[3], { preset: '3h' }),
      insightsKey(base[0], base[1], 'payments', base[3], { preset: '3h' }),
      insightsKey(base[0], base[1], base[2], '/custom/orders', { preset: '3h' }),
      insightsKey(...base, { preset: '1h' }),
      insightsKey(...base, { preset: 'custom', customStart: 1, customEnd: 2 }),
    ];
    for (const other of others) expect(cache.fresh(other)).toBeNull();
    cache.store(others[2], metrics(2), cold());
    expect(cache.fresh(key)?.metrics.totals.invocations).toBe(1);
    expect(insightsKey(...base, { preset: 'custom', customStart: 1, customEnd: 2 })).toBe(others[5]);
  });

  it('a tick replaces the metrics of an entry but not its age or cold starts', () => {
    let now = 0;
    const cache = new InsightsCache(() => now);
    const key = insightsKey('dev', '', 'f', '/aws/lambda/f', { preset: '3h' });
    cache.replaceMetrics(key, metrics(9));
    expect(cache.fresh(key)).toBeNull();
    cache.store(key, metrics(1), cold({ coldStarts: 4 }));
    now = 200_000;
    cache.replaceMetrics(key, metrics(7));
    expect(cache.fresh(key)?.metrics.totals.invocations).toBe(7);
    expect(cache.fresh(key)?.cold.coldStarts).toBe(4);
    now = 300_000;
    expect(cache.fresh(key)).toBeNull();
  });
});

describe('Insights header', () => {
  it.each([
    [60, '1m periods'],
    [300, '5m periods'],
    [1800, '30m periods'],
    [3600, '1h periods'],
    [21_600, '6h periods'],
  ])('%d s periods read %s', (seconds, text) => {
    expect(periodText(seconds)).toBe(text);
  });

  it.each([
    [{ rangeLabel: 'Last 3 hours', periodSeconds: null, updatedAt: null, expanded: true }, 'Last 3 hours'],
    [{ rangeLabel: 'Last 3 hours', periodSeconds: 300, updatedAt: null, expanded: true }, 'Last 3 hours · 5m periods'],
    [{ rangeLabel: 'Last 7 days', periodSeconds: 3600, updatedAt: '10:15:00', expanded: true }, 'Last 7 days · 1h periods · metrics updated 10:15:00'],
    [{ rangeLabel: 'Last hour', periodSeconds: null, updatedAt: null, expanded: false }, 'Last hour · range also applies to log search'],
    [{ rangeLabel: 'Last hour', periodSeconds: 60, updatedAt: '09:00:01', expanded: false }, 'Last hour · 1m periods · metrics updated 09:00:01 · range also applies to log search'],
  ])('%j reads %s', (input, text) => {
    expect(insightsHeaderText(input)).toBe(text);
  });

  it.each([
    [{ expanded: true, profile: 'dev', metricsLoading: false, range: { preset: '3h' } }, true],
    [{ expanded: false, profile: 'dev', metricsLoading: false, range: { preset: '3h' } }, false],
    [{ expanded: true, profile: '', metricsLoading: false, range: { preset: '3h' } }, false],
    [{ expanded: true, profile: 'dev', metricsLoading: true, range: { preset: '3h' } }, false],
    [{ expanded: true, profile: 'dev', metricsLoading: false, range: { preset: 'custom', customStart: 1, customEnd: 2 } }, false],
  ])('a tick with %j refreshes the metrics: %s', (state, refreshes) => {
    expect(tickRefreshes(state)).toBe(refreshes);
  });
});

describe('Cold-start tile and footer', () => {
  it.each([
    [null, null, 'Scanning logs…', '—'],
    [null, 'Could not analyze cold starts.', 'Could not analyze cold starts.', '—'],
    [cold({ status: 'missing', coldStarts: 0, coldStartRate: null }), null, 'No log group yet', '—'],
    [cold(), null, 'Init avg 151 ms · max 151 ms', '1 (33%)'],
    [cold({ avgInitDurationMs: null, maxInitDurationMs: null, coldStarts: 0, coldStartRate: 0 }), null, 'From REPORT lines', '0 (0%)'],
    [cold({ status: 'partial', coldStarts: 1500, coldStartRate: 2.25 }), null, 'Init avg 151 ms · max 151 ms', '1.5K (2.3%)'],
  ])('%j with error %s: %s, %s', (answer, error, detail, value) => {
    expect(coldDetail(answer, error)).toBe(detail);
    expect(coldValue(answer)).toBe(value);
  });

  it.each([
    [null, 'Cold starts come from a Logs Insights query over REPORT lines, which scans the log group and is billed per GB.'],
    [cold({ status: 'missing' }), 'Cold starts come from a Logs Insights query over REPORT lines, which scans the log group and is billed per GB.'],
    [cold(), 'Cold starts come from a Logs Insights query over REPORT lines, which scans the log group and is billed per GB · scanned 12,345 records, 3.0 MB.'],
    [cold({ status: 'partial', recordsScanned: 0, bytesScanned: 0 }), 'Cold starts come from a Logs Insights query over REPORT lines, which scans the log group and is billed per GB · scanned 0 records, 0 KB.'],
  ])('footer of %j', (answer, text) => {
    expect(coldFooter(answer)).toBe(text);
  });
});
