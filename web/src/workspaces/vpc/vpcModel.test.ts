import { describe, expect, it } from 'vitest';
import { analysisEndBanner, analysisOf, chipOf, filterVpcs, rangeText, type FlowLog, type Vpc } from './vpcModel';

const log = (over: Partial<FlowLog>): FlowLog => ({
  id: 'fl-1', resourceId: 'vpc-1', scope: 'VPC', destinationType: 'cloud-watch-logs', logGroupName: 'g', destination: null, trafficType: 'ALL', fields: [],
  status: null, deliverStatus: null, deliverError: null, maxAggregationSeconds: null, queryable: false, queryIssue: null, storedBytes: null, retentionDays: null, ...over,
});
const vpc = (id: string, name: string | null, cidrs: string[], flowLogs: FlowLog[] = []): Vpc => ({ id, name, cidrs, isDefault: false, state: 'available', flowLogs });

describe('the VPC list', () => {
  it.each<[string, FlowLog[], ReturnType<typeof chipOf>]>([
    ['a queryable log wins over the others', [log({ destinationType: 's3' }), log({ queryable: true })], { tone: 'success', text: 'Flow logs' }],
    ['logs to S3 only', [log({ destinationType: 's3' })], { tone: 'neutral', text: 'S3 only' }],
    ['a log that cannot be queried', [log({})], { tone: 'warning', text: 'Not queryable' }],
    ['no flow log', [], { tone: 'neutral', text: 'Off' }],
  ])('chip: %s', (_name, logs, chip) => {
    expect(chipOf(vpc('vpc-1', null, [], logs))).toEqual(chip);
  });

  it('filters by name, id or any CIDR, ignoring case and the spaces around', () => {
    const all = [vpc('vpc-a', 'Prod', ['10.0.0.0/16']), vpc('vpc-b', null, ['172.31.0.0/16', '100.64.0.0/16'])];
    expect(filterVpcs(all, '  PROD ').map((v) => v.id)).toEqual(['vpc-a']);
    expect(filterVpcs(all, '100.64').map((v) => v.id)).toEqual(['vpc-b']);
    expect(filterVpcs(all, 'VPC-').map((v) => v.id)).toEqual(['vpc-a', 'vpc-b']);
    expect(filterVpcs(all, '')).toBe(all);
  });

  it.each([[15, '15m'], [1440, '24h'], [45, '45m']])('names a range of %i minutes %s', (minutes, text) => {
    expect(rangeText(minutes)).toBe(text);
  });
});

describe('an analysis', () => {
  it('takes its window from the timeline answer and sums what the three scanned', () => {
    const answer = (kind: string, bytes: number, records: number) => ({
      started: { queryId: kind, startTime: 1000, endTime: 2000, binMinutes: 5, queryString: `q ${kind}` },
      results: { status: 'Complete', rows: [{ kind }], bytesScanned: bytes, recordsScanned: records },
    });
    const a = analysisOf([answer('timeline', 10, 1), answer('conversations', 20, 2), answer('rejected', 30, 3)], 60);
    expect(a).toMatchObject({ startTime: 1000, endTime: 2000, binMinutes: 5, rangeMinutes: 60, bytesScanned: 60, recordsScanned: 6 });
    expect(a.queries).toEqual([{ kind: 'timeline', text: 'q timeline' }, { kind: 'conversations', text: 'q conversations' }, { kind: 'rejected', text: 'q rejected' }]);
    expect([a.timeline, a.conversations, a.rejected]).toEqual([[{ kind: 'timeline' }], [{ kind: 'conversations' }], [{ kind: 'rejected' }]]);
  });
});

describe('the banner of an analysis that did not finish', () => {
  const abort = (queryId: string, stopFailure: string | null) => Object.assign(new Error('Query cancelled'), { name: 'AbortError', queryId, stopFailure });
  const no = (reason: unknown): PromiseSettledResult<unknown> => ({ status: 'rejected', reason });
  const refused = 'AWS profile lacks permission to stop the Logs Insights query.';
  it.each<[string, unknown, PromiseSettledResult<unknown>[], { tone: string; text: string }]>([
    ['cancelled, every query stopped', abort('a', null), [no(abort('a', null)), no(abort('b', null)), no(abort('c', null))], { tone: 'info', text: 'Analysis cancelled. Running queries were stopped.' }],
    [
      'cancelled, every stop failed',
      abort('a', refused),
      [no(abort('a', refused)), no(abort('b', refused)), no(abort('c', refused))],
      { tone: 'error', text: `Analysis cancelled, but 3 queries could not be stopped and may still be running (and billed) in CloudWatch Logs: traffic over time (query a), conversations (query b), rejected traffic (query c). ${refused}` },
    ],
    [
      'cancelled, one stop failed',
      abort('a', null),
      [no(abort('a', null)), { status: 'fulfilled', value: {} }, no(abort('c', refused))],
      { tone: 'error', text: `Analysis cancelled, but one query could not be stopped and may still be running (and billed) in CloudWatch Logs: rejected traffic (query c). ${refused}` },
    ],
    [
      'a query failed and the stop of another failed',
      new Error('Logs Insights query failed.'),
      [no(new Error('Logs Insights query failed.')), no(abort('b', refused)), no(abort('c', null))],
      { tone: 'error', text: `Logs Insights query failed. One query of the analysis could not be stopped and may still be running (and billed) in CloudWatch Logs: conversations (query b). ${refused}` },
    ],
  ])('%s', (_name, e, settled, banner) => {
    expect(analysisEndBanner(e, settled)).toEqual(banner);
  });
});
