import { describe, expect, it } from 'vitest';
import { barWidths, cacheHitRatio, defaultSource, rowsPerCall, shareText, statementNote, type TopStatement } from './topSqlModel';

const row = (over: Partial<TopStatement>): TopStatement => ({
  queryId: null, query: 'select 1', user: null, calls: 0, totalMs: 0, meanMs: 0, maxMs: null, stddevMs: null, rows: 0,
  sharedBlksHit: 0, sharedBlksRead: 0, tempBlksWritten: null, ...over,
});

describe('Top SQL', () => {
  it('starts with Performance Insights while unknown or enabled with a resource id', () => {
    const i = (pi: boolean, resourceId: string | null) => ({ identifier: 'a', role: 'instance', performanceInsights: pi, resourceId, readReplica: false });
    expect(defaultSource(null)).toBe('pi');
    expect(defaultSource({ serverless: false, instances: [i(true, 'db-A')] })).toBe('pi');
    expect(defaultSource({ serverless: false, instances: [i(true, null)] })).toBe('pg');
    expect(defaultSource({ serverless: false, instances: [i(false, 'db-A')] })).toBe('pg');
  });
  it('draws bars relative to the largest, at least 1.5%', () => {
    expect(barWidths([2, 1, 0.001])).toEqual([100, 50, 1.5]);
    expect(barWidths([0, 0])).toEqual([1.5, 1.5]);
  });
  it('computes shares and statistics, with a dash where nothing divides', () => {
    const all = [{ id: 'a', statement: '', load: 3, waits: [] }, { id: 'b', statement: '', load: 1, waits: [] }];
    expect(shareText(1, all)).toBe('25.0%');
    expect(shareText(0, [])).toBe('—');
    expect(rowsPerCall(row({ calls: 0, rows: 10 }))).toBe('—');
    expect(rowsPerCall(row({ calls: 3, rows: 10 }))).toBe('3.3');
    expect(cacheHitRatio(row({}))).toBe('—');
    expect(cacheHitRatio(row({ sharedBlksHit: 99, sharedBlksRead: 1 }))).toBe('99.0%');
    expect(statementNote('<insufficient privilege>')).toContain('pg_read_all_stats');
    expect(statementNote('select $1')).toContain('$1, $2');
  });
});
