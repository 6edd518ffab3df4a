import { describe, expect, it } from 'vitest';
import { pinStatusText, pinTooltip, readEveryHint } from './widgetSettingsModel';
import type { WidgetPin, WidgetPinStatus } from './widgetPins';

const metric: WidgetPin = { id: 'm', kind: 'metric', profile: 'prod', region: 'eu-west-1', namespace: 'AWS/EC2', metricName: 'CPUUtilization', stat: 'Average', period: 300, dimensions: [] };
const alarm: WidgetPin = { id: 'a', kind: 'alarm', profile: 'prod', region: 'eu-west-1', alarmName: 'cpu-high' };
const status = (over: Partial<WidgetPinStatus> = {}): WidgetPinStatus => ({ id: 'x', error: null, authExpired: false, checkedMs: 1, latest: null, state: null, ...over });

describe('pin status text', () => {
  it.each<[string, WidgetPin, WidgetPinStatus | undefined, string[], string, string]>([
    ['unknown profile wins over everything', metric, status({ error: 'boom' }), ['dev'], 'Profile not in ~/.aws, not read', 'warning'],
    ['no record yet', metric, undefined, ['prod'], 'Waiting for the first read', 'neutral'],
    ['sign-in expired before the error', metric, status({ authExpired: true, error: 'expired' }), ['prod'], 'Sign in to prod', 'warning'],
    ['an error', metric, status({ error: 'Could not read the metric.' }), ['prod'], 'Could not read the metric.', 'warning'],
    ['alarm in alarm', alarm, status({ state: 'ALARM' }), ['prod'], 'In alarm', 'danger'],
    ['alarm ok', alarm, status({ state: 'OK' }), ['prod'], 'OK', 'neutral'],
    ['alarm without a state yet', alarm, status(), ['prod'], 'No data in the window', 'neutral'],
    ['latest value in the chart format', metric, status({ latest: { t: 1, v: 1234.567 } }), ['prod'], '1,235', 'neutral'],
    ['small value', metric, status({ latest: { t: 1, v: 12.3456 } }), ['prod'], '12.35', 'neutral'],
    ['no data', metric, status(), ['prod'], 'No data in the window', 'neutral'],
  ])('%s', (_, pin, s, known, text, tone) => {
    expect(pinStatusText(pin, s, known)).toEqual({ text, tone });
  });

  it('tooltips name what the pin reads', () => {
    expect(pinTooltip(metric)).toBe('AWS/EC2 · CPUUtilization · Average');
    expect(pinTooltip(alarm)).toBe('cpu-high');
  });
});

describe('read every hint', () => {
  const tail = ' Widgets show “Last updated” when Calderix is not running.';
  it.each<[string, WidgetPin[], 300 | 900 | 1800, string[], string]>([
    ['nothing pinned', [], 900, ['prod'], 'Nothing is read until something is pinned.'],
    ['only pins of unknown profiles', [metric], 900, ['dev'], 'Nothing is read until something is pinned.'],
    [
      'one metric pin every 15 min',
      [metric],
      900,
      ['prod'],
      'While Calderix is running, even with its window closed: 1 pin in 1 profile/region pair, one GetMetricData call per pair per read. About 2,880 metrics a month, about US$0.03 (GetMetricData is US$0.01 per 1,000 metrics and is not in the free tier).' + tail,
    ],
    [
      'an alarm pin adds its DescribeAlarms calls; two pairs; unknown profile left out',
      [metric, alarm, { ...metric, id: 'm2', region: 'us-east-1' }, { ...metric, id: 'm3', profile: 'gone' }],
      300,
      ['prod'],
      'While Calderix is running, even with its window closed: 3 pins in 2 profile/region pairs, one GetMetricData call per pair per read. About 25,920 metrics a month, about US$0.26 (GetMetricData is US$0.01 per 1,000 metrics and is not in the free tier), plus 8,640 DescribeAlarms calls (free tier).' + tail,
    ],
    [
      'an alarm pin alone every 30 min',
      [alarm],
      1800,
      ['prod'],
      'While Calderix is running, even with its window closed: 1 pin in 1 profile/region pair, one GetMetricData call per pair per read. About 1,440 metrics a month, about US$0.01 (GetMetricData is US$0.01 per 1,000 metrics and is not in the free tier), plus 1,440 DescribeAlarms calls (free tier).' + tail,
    ],
  ])('%s', (_, pins, intervalSeconds, known, want) => {
    expect(readEveryHint({ pins, intervalSeconds }, known)).toBe(want);
  });
});
