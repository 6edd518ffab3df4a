import { describe, expect, it } from 'vitest';
import { alarmWatchTargets, defaultAlarmWatch, parseAlarmWatch, togglePicked, type AlarmWatchSettings } from './alarmWatch';

describe('alarm watch settings', () => {
  it.each<[string, unknown, Partial<AlarmWatchSettings>]>([
    ['garbage', 'x', {}],
    ['wrong types', { enabled: 'yes', mode: 'some', intervalSeconds: 45, profiles: ['a', 1] }, {}],
    ['kept', { enabled: false, mode: 'picked', intervalSeconds: 300, profiles: ['a'], regions: ['eu-west-1', 3] }, { enabled: false, mode: 'picked', intervalSeconds: 300, profiles: ['a'], regions: ['eu-west-1'] }],
    ['refs without three strings dropped', { muted: [{ profile: 'a', region: 'r', name: 'n' }, { profile: 'a', name: 'n' }] }, { muted: [{ profile: 'a', region: 'r', name: 'n' }] }],
  ])('reads %s', (_, raw, expected) => {
    expect(parseAlarmWatch(raw)).toEqual({ ...defaultAlarmWatch, ...expected });
  });

  it.each<[string, Partial<AlarmWatchSettings>, string[], unknown[]]>([
    ['disabled', { enabled: false }, ['a'], []],
    ['all profiles, default region', {}, ['a', 'b'], [{ profile: 'a', region: '' }, { profile: 'b', region: '' }]],
    ['chosen unknown profiles dropped', { profiles: ['b', 'gone'] }, ['a', 'b'], [{ profile: 'b', region: '' }]],
    [
      'muted elsewhere sends no excluded names',
      { regions: ['eu-west-1'], muted: [{ profile: 'a', region: 'us-east-1', name: 'x' }] },
      ['a'],
      [{ profile: 'a', region: 'eu-west-1' }],
    ],
    [
      'muted names once, every muted name in the default region',
      { muted: [{ profile: 'a', region: 'us-east-1', name: 'x' }, { profile: 'a', region: 'eu-west-1', name: 'x' }] },
      ['a'],
      [{ profile: 'a', region: '', excludedNames: ['x'] }],
    ],
    [
      'picked grouped in first-seen order',
      { mode: 'picked', picked: [{ profile: 'a', region: 'r1', name: 'x' }, { profile: 'gone', region: 'r1', name: 'y' }, { profile: 'a', region: 'r2', name: 'z' }, { profile: 'a', region: 'r1', name: 'x' }, { profile: 'a', region: 'r1', name: 'w' }] },
      ['a'],
      [{ profile: 'a', region: 'r1', alarmNames: ['x', 'w'] }, { profile: 'a', region: 'r2', alarmNames: ['z'] }],
    ],
  ])('targets: %s', (_, settings, profiles, targets) => {
    expect(alarmWatchTargets({ ...defaultAlarmWatch, ...settings }, profiles)).toEqual(targets);
  });

  it('picking while the watch is off turns it on for just that alarm', () => {
    const next = togglePicked({ ...defaultAlarmWatch, enabled: false }, { profile: 'a', region: 'r', name: 'x' });
    expect(next).toMatchObject({ enabled: true, mode: 'picked', picked: [{ profile: 'a', region: 'r', name: 'x' }] });
    expect(alarmWatchTargets(next, ['a'])).toEqual([{ profile: 'a', region: 'r', alarmNames: ['x'] }]);
  });
});
