import { describe, expect, it } from 'vitest';
import { conditionText, filterAlarms, firingBanner, notifyToggle, periodText, sinceText, type AlarmSummary } from './alarmsModel';
import { defaultAlarmWatch, type AlarmWatchStatus } from '../../background/alarmWatch';

const alarm = (over: Partial<AlarmSummary> = {}): AlarmSummary => ({
  name: 'cpu', composite: false, state: 'OK', reason: '', actionsEnabled: true, alarmActions: [], dimensions: [], metricMath: false,
  statistic: 'Average', metricName: 'CPUUtilization', comparison: 'GreaterThanThreshold', threshold: 80, period: 300, evaluationPeriods: 5, ...over,
});

describe('alarm words', () => {
  it.each<[string, Partial<AlarmSummary>, string]>([
    ['m of n', { datapointsToAlarm: 3 }, 'Average CPUUtilization > 80 for 3 of 5 × 5 min'],
    ['equal points', { datapointsToAlarm: 5 }, 'Average CPUUtilization > 80 for 5 × 5 min'],
    ['missing evaluation', { evaluationPeriods: null, period: 7200 }, 'Average CPUUtilization > 80 for 1 × 2 h'],
    ['raw comparison', { comparison: 'Weird', period: 90 }, 'Average CPUUtilization Weird 80 for 5 × 90 s'],
    ['no period', { period: null }, 'Average CPUUtilization > 80 for 5 ×'],
    ['composite', { composite: true }, 'Composite rule'],
    ['math', { metricMath: true, comparison: 'LessThanLowerThreshold', threshold: 2 }, 'Metric math below band 2'],
    ['math, unknown comparison', { metricMath: true, comparison: 'Weird', threshold: null }, 'Metric math'],
  ])('condition: %s', (_, over, text) => expect(conditionText(alarm(over))).toBe(text));

  it.each<[number | null, string]>([[7200, '2 h'], [90, '90 s'], [300, '5 min'], [null, '']])('period %s', (s, t) => expect(periodText(s)).toBe(t));

  it.each<[number | null, string]>([
    [null, '—'],
    [20_000, 'just now'],
    [5 * 60_000, '5 min ago'],
    [59 * 60_000, '59 min ago'],
    [90 * 60_000, '2 h ago'],
    [2879 * 60_000, '48 h ago'],
  ])('since %s ms ago', (ago, text) => {
    const now = 1_768_478_400_000;
    expect(sinceText(ago === null ? null : now - ago, now)).toBe(text);
  });

  it('lists firing alarms first, then by name, with both filters', () => {
    const list = [alarm({ name: 'b' }), alarm({ name: 'a', state: 'INSUFFICIENT_DATA' }), alarm({ name: 'c', state: 'ALARM' }), alarm({ name: 'A-web', state: 'ALARM' })];
    expect(filterAlarms(list, 'all', '').map((a) => a.name)).toEqual(['A-web', 'c', 'a', 'b']);
    expect(filterAlarms(list, 'ALARM', 'WEB').map((a) => a.name)).toEqual(['A-web']);
  });
});

describe('firing banner and toggles', () => {
  const status = (over: Partial<AlarmWatchStatus>): AlarmWatchStatus => ({ profile: 'p', region: 'r', alarms: [], error: null, authExpired: false, checkedMs: 0, ...over });

  it('leaves muted alarms out and names the profiles that failed', () => {
    const settings = { ...defaultAlarmWatch, muted: [{ profile: 'p', region: 'r', name: 'quiet' }] };
    const b = firingBanner(
      [
        status({ alarms: [{ name: 'quiet', reason: '', updatedMs: 1 }, { name: 'loud', reason: 'why', updatedMs: 2 }], checkedMs: 10 }),
        status({ profile: 'a', error: 'expired', checkedMs: 30 }),
        status({ profile: 'b', error: 'denied' }),
        status({ profile: 'c', error: 'denied' }),
      ],
      settings,
    );
    expect(b.rows.map((r) => r.name)).toEqual(['loud']);
    expect(b.lastChecked).toBe(30);
    expect(b.failedText).toBe('3 profiles could not be checked (a, b…)');
    expect(b.failedTooltip).toBe('a: expired\nb: denied\nc: denied');
    expect(firingBanner([status({ profile: 'x', error: 'e' })], settings).failedText).toBe('1 profile could not be checked (x)');
  });

  it.each<[string, Partial<AlarmWatchStatus>[], boolean]>([
    ['one target read', [{ checkedMs: 10 }], true],
    ['one read, one failed', [{ checkedMs: 10 }, { profile: 'a', error: 'denied', checkedMs: 20 }], true],
    ['every target failed', [{ error: 'denied', checkedMs: 20 }, { profile: 'a', error: 'expired', checkedMs: 30 }], false],
    ['not read yet', [{ checkedMs: 0 }], false],
  ])('"nothing firing" only when something was checked: %s', (_, targets, checked) => {
    expect(firingBanner(targets.map((t) => status(t)), defaultAlarmWatch).anyChecked).toBe(checked);
  });

  it.each<[string, Partial<typeof defaultAlarmWatch>, unknown]>([
    ['watching all: mute', {}, { kind: 'mute', muted: false }],
    ['muted', { muted: [{ profile: 'p', region: 'r', name: 'n' }] }, { kind: 'mute', muted: true }],
    ['other profiles only', { profiles: ['q'] }, { kind: 'unwatched' }],
    ['off', { enabled: false, picked: [{ profile: 'p', region: 'r', name: 'n' }] }, { kind: 'pick', picked: false }],
    ['picked', { mode: 'picked', picked: [{ profile: 'p', region: 'r', name: 'n' }] }, { kind: 'pick', picked: true }],
  ])('notify toggle: %s', (_, over, expected) => {
    expect(notifyToggle({ ...defaultAlarmWatch, ...over }, { profile: 'p', region: 'r', name: 'n' })).toEqual(expected);
  });
});
