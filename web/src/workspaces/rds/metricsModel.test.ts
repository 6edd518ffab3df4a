import { describe, expect, it } from 'vitest';
import { setDisplayLocale } from '../../lib/format';
import {
  CATALOGUE,
  chosenMetrics,
  defaultScope,
  formatValue,
  MetricsCache,
  noDataReason,
  parseMetricList,
  periodText,
  recommendedSet,
  requestParts,
  timeTick,
  toggleMetric,
  WHOLE_CLUSTER,
  windowFor,
  yDomain,
  entryOf,
  type InstanceDetails,
} from './metricsModel';

const inst = (identifier: string, role: string, over: Partial<InstanceDetails['instances'][number]> = {}) => ({
  identifier, role, instanceClass: 'db.r6g.large', performanceInsights: false, resourceId: null, readReplica: false, ...over,
});

describe('the metric choice', () => {
  it('recommends by target shape', () => {
    const cases: [string, InstanceDetails | null, string[]][] = [
      ['instance', { serverless: false, instances: [inst('a', 'instance')] }, []],
      ['instance', { serverless: false, instances: [inst('a', 'instance', { performanceInsights: true, readReplica: true })] }, ['DBLoad', 'ReplicaLag']],
      ['auroraCluster', { serverless: true, instances: [inst('a', 'writer'), inst('b', 'reader')] }, ['AuroraReplicaLag', 'ServerlessDatabaseCapacity']],
      ['auroraCluster', { serverless: false, instances: [inst('a', 'writer')] }, []],
      ['multiAzCluster', null, ['ReplicaLag']],
    ];
    for (const [kind, d, extra] of cases) {
      const storage = kind === 'auroraCluster' ? 'VolumeBytesUsed' : 'FreeStorageSpace';
      expect(recommendedSet({ identifier: 'x', kind }, d)).toEqual(['CPUUtilization', 'DatabaseConnections', 'FreeableMemory', storage, 'ReadLatency', 'WriteLatency', ...extra]);
    }
  });
  it('prefers the target list, then the default, then the recommendation', () => {
    expect(chosenMetrics(['A'], ['B'], ['C'])).toEqual({ names: ['A'], source: 'saved' });
    expect(chosenMetrics(null, ['B'], ['C'])).toEqual({ names: ['B'], source: 'default' });
    expect(chosenMetrics(null, null, ['C'])).toEqual({ names: ['C'], source: 'recommended' });
    expect(parseMetricList('["ReadIOPS","nope","ReadIOPS","CPUUtilization"]')).toEqual(['ReadIOPS', 'CPUUtilization']);
    expect(parseMetricList('{')).toBeNull();
    expect(parseMetricList('"x"')).toBeNull();
    expect(toggleMetric(['ReadIOPS'], 'CPUUtilization')).toEqual(['CPUUtilization', 'ReadIOPS']);
    expect(toggleMetric(['ReadIOPS', 'CPUUtilization'], 'ReadIOPS')).toEqual(['CPUUtilization']);
  });
});

describe('requests', () => {
  it('splits cluster-only metrics and never asks an instance for them', () => {
    const names = ['CPUUtilization', 'VolumeBytesUsed'];
    expect(requestParts({ identifier: 'db', kind: 'instance' }, 'db', names)).toEqual([{ dimension: 'instance', identifier: 'db', metrics: ['CPUUtilization'] }]);
    expect(requestParts({ identifier: 'c', kind: 'auroraCluster' }, 'c-1', names)).toEqual([
      { dimension: 'instance', identifier: 'c-1', metrics: ['CPUUtilization'] },
      { dimension: 'cluster', identifier: 'c', metrics: ['VolumeBytesUsed'] },
    ]);
    expect(requestParts({ identifier: 'c', kind: 'auroraCluster' }, WHOLE_CLUSTER, names)).toEqual([{ dimension: 'cluster', identifier: 'c', metrics: names }]);
    expect(defaultScope({ serverless: false, instances: [inst('r', 'reader'), inst('w', 'writer')] })).toBe('w');
    expect(defaultScope({ serverless: false, instances: [inst('r', 'reader')] })).toBe('r');
    expect(defaultScope(null)).toBe(WHOLE_CLUSTER);
  });
  it('ends the window on the whole minute', () => {
    const now = Date.UTC(2026, 0, 1, 10, 30, 45);
    expect(windowFor('3h', now)).toEqual({ startMs: Date.UTC(2026, 0, 1, 7, 30), endMs: Date.UTC(2026, 0, 1, 10, 30) });
    expect(windowFor('bogus', now).startMs).toBe(Date.UTC(2026, 0, 1, 9, 30));
    expect(periodText(3600)).toBe('1-h');
    expect(periodText(10800)).toBe('3-h');
    expect(periodText(300)).toBe('5-min');
  });
  it('serves a load younger than five minutes from the cache', () => {
    const cache = new MetricsCache();
    const value = { series: [], periodSeconds: 60, startMs: 0, endMs: 1, at: 1000 };
    cache.put('k', value);
    expect(cache.get('k', 1000 + 299_999)).toBe(value);
    expect(cache.get('k', 1000 + 300_000)).toBeNull();
    expect(cache.get('other', 1000)).toBeNull();
  });
});

describe('cards', () => {
  it('gives the reason a card is empty', () => {
    const none: InstanceDetails = { serverless: false, instances: [inst('a', 'instance')] };
    const cases: [string, string, string | null][] = [
      ['VolumeBytesUsed', 'instance', 'cluster metric'],
      ['DBLoad', 'instance', 'needs Performance Insights'],
      ['BufferCacheHitRatio', 'multiAzCluster', 'Aurora only'],
      ['FreeStorageSpace', 'auroraCluster', 'not reported by Aurora'],
      ['ACUUtilization', 'auroraCluster', 'Serverless only'],
      ['CPUUtilization', 'instance', null],
    ];
    for (const [name, kind, reason] of cases) expect(noDataReason(entryOf(name)!, { identifier: 'x', kind }, none)).toBe(reason);
  });
  it('formats values by unit', () => {
    const cases: [string, number, string][] = [
      ['CPUUtilization', 5.25, '5.3%'],
      ['CPUUtilization', 55.5, '56%'],
      ['FreeableMemory', 512, '512 B'],
      ['FreeableMemory', 1536, '1.5 KiB'],
      ['FreeableMemory', 200 * 1024 * 1024, '200 MiB'],
      ['ReadThroughput', 2048, '2.0 KiB/s'],
      ['ReadIOPS', 12345, '12.3K/s'],
      ['ReadIOPS', 3.5, '3.50/s'],
      ['DatabaseConnections', 1234, '1,234'],
      ['DatabaseConnections', 2.5e6, '2.5M'],
      ['ReadLatency', 0.0042, '4.2 ms'],
      ['ReadLatency', 0, '0 ms'],
      ['ReadLatency', 1.5, '1.50 s'],
      ['AuroraReplicaLag', 90_000, '1.5 min'],
      ['ReplicaLag', 12.4, '12 s'],
      ['ReplicaLag', 1.25, '1.3 s'],
      ['ReplicaLag', 0.25, '250 ms'],
      ['DBLoad', 1.234, '1.23 AAS'],
      ['ServerlessDatabaseCapacity', 2, '2.0 ACU'],
    ];
    for (const [name, v, text] of cases) expect(formatValue(entryOf(name)!.unit, v)).toBe(text);
  });
  it('sets the vertical range', () => {
    expect(yDomain(entryOf('CPUUtilization')!, [{ t: 0, v: 40 }])).toEqual([0, 100]);
    expect(yDomain(entryOf('ACUUtilization')!, [{ t: 0, v: 140 }])).toEqual([0, 140]);
    expect(yDomain(entryOf('BufferCacheHitRatio')!, [{ t: 0, v: 97.5 }, { t: 1, v: 99 }])).toEqual([96, 100]);
    expect(yDomain(entryOf('ReadIOPS')!, [{ t: 0, v: 7 }])).toEqual([0, 'auto']);
  });
  it('labels a 7-day axis with dates and a day with times', () => {
    const t = new Date(2026, 4, 3, 14, 5).getTime();
    setDisplayLocale('en-US');
    expect(timeTick(t, 7 * 86_400_000)).toBe('May 3');
    expect(timeTick(t, 86_400_000)).toBe('02:05 PM');
    setDisplayLocale('en-GB');
    expect(timeTick(t, 86_400_000)).toBe('14:05');
    setDisplayLocale(undefined);
    expect(CATALOGUE).toHaveLength(30);
  });
});
