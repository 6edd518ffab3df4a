import { beforeEach, describe, expect, it } from 'vitest';
import {
  addPin,
  costText,
  parseWidgetPins,
  pinCost,
  readWidgetPins,
  removePin,
  renamePin,
  widgetPinsConfig,
  WIDGET_PINS_KEY,
  type NewWidgetPin,
  type WidgetPinSettings,
} from './widgetPins';

const metric = (over: Partial<Extract<NewWidgetPin, { kind: 'metric' }>> = {}): NewWidgetPin => ({
  kind: 'metric', profile: 'prod', region: 'eu-west-1', namespace: 'AWS/EC2', metricName: 'CPUUtilization', stat: 'Average', period: 300,
  dimensions: [{ name: 'InstanceId', value: 'i-1' }, { name: 'Az', value: 'a' }], ...over,
});

let n = 0;
const ids = () => `id-${++n}`;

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
