import { describe, expect, it } from 'vitest';
import { formatCpuUnits, formatDuration, formatMemory, relativeTime, serviceLabel, serviceTone, eventTone } from './ecsFormat';
import { resolveTimeRange, timeRangeLabel, type TimeRange } from './timeRange';

const NOW = Date.UTC(2026, 0, 31, 12);
const H = 3_600_000;

describe('time range bounds', () => {
  it.each<[string, TimeRange, object]>([
    ['preset', { preset: '1h' }, { startTime: NOW - H, endTime: NOW }],
    ['unknown preset is 3 hours', { preset: 'nope' }, { startTime: NOW - 3 * H, endTime: NOW }],
    ['end 4 minutes ahead', { preset: 'custom', customStart: NOW - H, customEnd: NOW + 4 * 60_000 }, { startTime: NOW - H, endTime: NOW + 4 * 60_000 }],
    ['end 6 minutes ahead', { preset: 'custom', customStart: NOW - H, customEnd: NOW + 6 * 60_000 }, { error: 'The end time cannot be in the future.' }],
    ['exactly 30 days', { preset: 'custom', customStart: NOW - 720 * H, customEnd: NOW }, { startTime: NOW - 720 * H, endTime: NOW }],
    ['30 days and 1 ms', { preset: 'custom', customStart: NOW - 720 * H - 1, customEnd: NOW }, { error: 'Choose a range of 30 days or less.' }],
    ['missing end', { preset: 'custom', customStart: NOW }, { error: 'Choose a start and end time.' }],
    ['start after end', { preset: 'custom', customStart: NOW, customEnd: NOW - 1 }, { error: 'The start time must be before the end time.' }],
  ])('%s', (_name, range, expected) => expect(resolveTimeRange(range, NOW)).toEqual(expected));

  it('labels an unknown preset as the last 3 hours', () => expect(timeRangeLabel({ preset: 'x' })).toBe('Last 3 hours'));
});

describe('ecsFormat', () => {
  it.each<[number | undefined, number | undefined, string]>([
    [0, 59_400, '59s'],
    [0, 125_000, '2m 5s'],
    [0, 7_500_000, '2h 5m'],
    [0, 200_000_000, '2d'],
    [10, 5, '—'],
    [undefined, 5, '—'],
  ])('duration %s → %s', (a, b, text) => expect(formatDuration(a, b)).toBe(text));

  it.each<[number, string]>([
    [NOW + 1000, 'just now'],
    [NOW - 30_000, '30s ago'],
    [NOW - 5 * 60_000, '5m ago'],
    [NOW - 47 * H, '47h ago'],
    [NOW - 72 * H, '3d ago'],
  ])('relative %s', (t, text) => expect(relativeTime(t, NOW)).toBe(text));

  it.each<[unknown, string, string]>([
    [256, '0.25 vCPU', '256 MiB'],
    [0, '0', '0 MiB'],
    [3072, '3 vCPU', '3 GB'],
    [null, '—', '—'],
  ])('cpu and memory %s', (v, cpu, mem) => {
    expect(formatCpuUnits(v)).toBe(cpu);
    expect(formatMemory(v)).toBe(mem);
  });

  it.each<[object, string, string]>([
    [{ status: 'DRAINING' }, 'muted', 'Draining'],
    [{ status: 'ACTIVE', rolloutState: 'FAILED', runningCount: 2, desiredCount: 2 }, 'danger', 'Rollout failed'],
    [{ status: 'ACTIVE', runningCount: 0, desiredCount: 2 }, 'danger', 'Degraded'],
    [{ status: 'ACTIVE', runningCount: 1, desiredCount: 2 }, 'warning', 'Degraded'],
    [{ status: 'ACTIVE', rolloutState: 'IN_PROGRESS', runningCount: 2, desiredCount: 2 }, 'info', 'Deploying'],
    [{ status: 'ACTIVE', runningCount: 2, desiredCount: 2 }, 'success', 'Active'],
  ])('service %j', (s, tone, label) => {
    expect(serviceTone(s)).toBe(tone);
    expect(serviceLabel(s)).toBe(label);
  });

  it.each<[string, string]>([
    ['(service web) has reached a steady state.', 'success'],
    ['(service web) deployment ecs-svc/123 completed.', 'success'],
    ['(service web) is unable to place a task', 'warning'],
    ['(service web) has started 1 tasks', 'neutral'],
  ])('event tone %s', (m, tone) => expect(eventTone(m)).toBe(tone));
});
