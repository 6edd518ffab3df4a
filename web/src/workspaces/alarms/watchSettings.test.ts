import { beforeEach, describe, expect, it } from 'vitest';
import {
  addPin,
  alarmWatchTargets,
  costText,
  defaultAlarmWatch,
  parseAlarmWatch,
  parseWidgetPins,
  pinCost,
  readWidgetPins,
  removePin,
  renamePin,
  togglePicked,
  widgetPinsConfig,
  WIDGET_PINS_KEY,
  type AlarmWatchSettings,
  type NewWidgetPin,
  type WidgetPinSettings,
} from './watchSettings';

const metric = (over: Partial<Extract<NewWidgetPin, { kind: 'metric' }>> = {}): NewWidgetPin => ({
  kind: 'metric', profile: 'prod', region: 'eu-west-1', namespace: 'AWS/EC2', metricName: 'CPUUtilization', stat: 'Average', period: 300,
  dimensions: [{ name: 'InstanceId', value: 'i-1' }, { name: 'Az', value: 'a' }], ...over,
});

let n = 0;
const ids = () => `id-${++n}`;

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

describe('widget pins', () => {
  beforeEach(() => window.localStorage.clear());

  it('adds once, ignores equal pins with dimensions in another order, stops at 50', () => {
    let s: WidgetPinSettings = { pins: [], intervalSeconds: 900 };
    s = addPin(s, { ...metric(), label: '  CPU  ' }, ids);
    expect(s.pins[0]).toMatchObject({ label: 'CPU', id: expect.stringMatching(/^id-/) });
    const same = addPin(s, metric({ dimensions: [{ name: 'Az', value: 'a' }, { name: 'InstanceId', value: 'i-1' }] }), ids);
    expect(same).toBe(s);
    s = addPin(s, metric({ stat: 'Maximum', label: ' ' }), ids);
    expect(s.pins).toHaveLength(2);
    expect('label' in s.pins[1]).toBe(false);
    for (let i = 0; i < 48; i++) s = addPin(s, metric({ period: 60 * (i + 10) }), ids);
    expect(s.pins).toHaveLength(50);
    expect(addPin(s, { kind: 'alarm', profile: 'p', region: 'r', alarmName: 'x' }, ids)).toBe(s);
  });

  it('renames and removes', () => {
    let s = addPin({ pins: [], intervalSeconds: 900 }, metric(), () => 'a');
    s = renamePin(s, 'a', ' New ');
    expect(s.pins[0].label).toBe('New');
    s = renamePin(s, 'a', '');
    expect(s.pins[0].label).toBeUndefined();
    expect(removePin(s, 'a').pins).toEqual([]);
  });

  it('drops stored pins that lack their fields and reads a bad interval as 15 minutes', () => {
    const raw = { intervalSeconds: 600, pins: [{ id: 'a', kind: 'alarm', profile: 'p', region: 'r' }, { id: 'b', kind: 'alarm', profile: 'p', region: 'r', alarmName: 'x', label: ' ' }] };
    window.localStorage.setItem(WIDGET_PINS_KEY, JSON.stringify(raw));
    expect(readWidgetPins()).toEqual({ intervalSeconds: 900, pins: [{ id: 'b', kind: 'alarm', profile: 'p', region: 'r', alarmName: 'x' }] });
    expect(parseWidgetPins('nope')).toEqual({ pins: [], intervalSeconds: 900 });
  });

  it('costs a month of checks', () => {
    const pins = [metric(), metric({ region: 'us-east-1' }), { kind: 'alarm' as const, profile: 'prod', region: 'eu-west-1', alarmName: 'x' }];
    expect(pinCost(pins, 300)).toEqual({ checks: 8640, metrics: 25920, metricDataCalls: 17280, describeAlarmsCalls: 8640, dollars: 25920 * 0.00001 });
    expect(costText(0.0086)).toBe('under US$0.01');
    expect(costText(0.2592)).toBe('about US$0.26');
  });

  it('tells the back end only the pins of known profiles', () => {
    const s = addPin(addPin({ pins: [], intervalSeconds: 1800 }, metric(), () => 'a'), metric({ profile: 'gone' }), () => 'b');
    expect(widgetPinsConfig(s, ['prod'])).toEqual({ pins: [s.pins[0]], intervalSeconds: 1800 });
  });
});
