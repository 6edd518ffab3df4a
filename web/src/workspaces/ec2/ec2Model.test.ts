import { beforeEach, describe, expect, it } from 'vitest';
import { checksSummary, DEFAULT_FILTER, ec2Timers, extendPath, filterInstances, FILTER_KEY, followVerdict, groupCounts, instanceStateTone, metricSeries, offeredActions, readFilter, stateWord, writeFilter, type InstanceSummary } from './ec2Model';
import { m } from './messages';

const row = (id: string, name: string | null, state: string, extra: Partial<InstanceSummary> = {}): InstanceSummary => ({
  id, name, state, instanceType: 't3.micro', privateIp: '10.0.0.1', publicIp: null, availabilityZone: 'eu-west-1a', launchTime: null, ...extra,
});

describe('EC2 list filter', () => {
  beforeEach(() => localStorage.clear());

  it('reads the stored filter, falling back per field', () => {
    expect(readFilter()).toEqual(DEFAULT_FILTER);
    localStorage.setItem(FILTER_KEY, '{"state":"stopped","hideTerminated":false}');
    expect(readFilter()).toEqual({ state: 'stopped', hideTerminated: false });
    localStorage.setItem(FILTER_KEY, '{"state":"bogus","hideTerminated":"yes"}');
    expect(readFilter()).toEqual(DEFAULT_FILTER);
    localStorage.setItem(FILTER_KEY, 'not json');
    expect(readFilter()).toEqual(DEFAULT_FILTER);
    writeFilter({ state: 'other', hideTerminated: true });
    expect(readFilter()).toEqual({ state: 'other', hideTerminated: true });
  });

  it('counts after hiding terminated and filters by text over the listed fields', () => {
    const rows = [row('i-1', 'web', 'running'), row('i-2', 'db', 'stopped', { publicIp: '34.1.1.1' }), row('i-3', null, 'terminated'), row('i-4', 'q', 'pending')];
    expect(groupCounts(rows, true)).toEqual({ all: 3, running: 1, stopped: 1, other: 1 });
    expect(groupCounts(rows, false).other).toBe(2);
    expect(filterInstances(rows, { state: 'all', hideTerminated: true }, ' 34.1 ').map((r) => r.id)).toEqual(['i-2']);
    expect(filterInstances(rows, { state: 'other', hideTerminated: false }, '').map((r) => r.id)).toEqual(['i-3', 'i-4']);
    expect(filterInstances([row('i-3', null, 'terminated')], DEFAULT_FILTER, '')).toEqual([]);
    expect(groupCounts([row('i-3', null, 'terminated')], true)).toEqual({ all: 0, running: 0, stopped: 0, other: 0 });
  });
});

describe('EC2 words and tones', () => {
  it('maps states and checks', () => {
    expect(['running', 'pending', 'stopped', 'terminated'].map(instanceStateTone)).toEqual(['success', 'info', 'warning', 'muted']);
    expect(stateWord('shutting-down')).toBe('Shutting down');
    expect(checksSummary({ systemStatus: 'ok', instanceStatus: 'initializing', ebsStatus: 'not-applicable' })).toEqual({ passed: 1, total: 2, tone: 'info' });
    expect(checksSummary({ systemStatus: 'ok', instanceStatus: 'impaired', ebsStatus: null })?.tone).toBe('danger');
    expect(checksSummary(null)).toBeNull();
    expect(offeredActions(false)).toEqual(['start', 'stop', 'reboot']);
    expect(m.missingTools(['AWS CLI', 'Session Manager plugin'])).toBe('Session Manager needs the AWS CLI and the Session Manager plugin, which are not installed.');
  });
});

describe('following a state change', () => {
  it('settles, continues, fails or times out', () => {
    expect(followVerdict('stopped', 'stopped', 0).kind).toBe('settled');
    expect(followVerdict('stopping', 'stopped', 1000).kind).toBe('continue');
    expect(followVerdict('terminated', 'stopped', 1000).kind).toBe('unexpected');
    expect(followVerdict('pending', 'running', ec2Timers.followLimitMs).kind).toBe('timeout');
    expect(extendPath(['running', 'stopping'], 'stopping')).toEqual(['running', 'stopping']);
    expect(extendPath(['running', 'stopping'], 'stopped')).toEqual(['running', 'stopping', 'stopped']);
  });

  it('reads metric answers of either shape', () => {
    const s = metricSeries({ results: [{ id: 'cpu_0', label: 'Average', timestamps: [2, 1], values: [5, 4] }, { id: 'cpu_1', points: [{ t: 1, v: 9 }] }, { nothing: true }] });
    expect(s.get('cpu_0')?.points).toEqual([{ t: 1, v: 4 }, { t: 2, v: 5 }]);
    expect(s.get('cpu_1')?.points).toEqual([{ t: 1, v: 9 }]);
    expect(s.size).toBe(2);
  });
});
