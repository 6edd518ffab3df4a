import { describe, expect, it } from 'vitest';
import { namespaceCounts, pinTargets, rangeChoices, rangeLabel, searchMetrics, uniqueName } from './cloudwatchModel';
import { parseDashboard } from './dashboardBody';

describe('local dashboards', () => {
  it('makes names unique among this profile’s dashboards', () => {
    expect(uniqueName('prod', [])).toBe('prod');
    const first = uniqueName('prod', ['prod']);
    expect(first).toBe('prod (2)');
    expect(uniqueName('prod', ['prod', first])).toBe('prod (3)');
  });

  it.each<[number, string]>([
    [6 * 3_600_000, '6h'],
    [9 * 86_400_000, '9d'],
    [14 * 86_400_000, '2w'],
    [90 * 60_000, '90m'],
  ])('labels a saved range of %s ms as %s', (ms, label) => expect(rangeLabel(ms)).toBe(label));

  it('adds a saved range in order', () => {
    const choices = rangeChoices(6 * 3_600_000);
    expect(choices.map((c) => c.label)).toEqual(['1h', '3h', '6h', '12h', '1d', '3d', '1w']);
    expect(choices[2].saved).toBe(true);
    expect(rangeChoices(3 * 3_600_000)).toHaveLength(6);
  });
});

describe('metric search and pins', () => {
  const metrics = [
    { namespace: 'AWS/EC2', metricName: 'CPUUtilization', dimensions: [{ name: 'InstanceId', value: 'i-prod-api' }] },
    { namespace: 'AWS/EC2', metricName: 'NetworkIn', dimensions: [] },
    { namespace: 'Custom', metricName: 'Latency', dimensions: [{ name: 'Service', value: 'prod-web' }] },
  ];

  it.each<[string, string, string[]]>([
    ['', 'cpu PROD', ['CPUUtilization']],
    ['', 'prod', ['CPUUtilization', 'Latency']],
    ['AWS/EC2', '', ['CPUUtilization', 'NetworkIn']],
    ['', 'no dimensions', ['NetworkIn']],
    ['', 'cpu web', []],
  ])('namespace %s, query %s', (ns, q, names) => expect(searchMetrics(metrics, ns, q).map((m) => m.metricName)).toEqual(names));

  it('counts namespaces in name order and caps matches', () => {
    expect(namespaceCounts(metrics)).toEqual([['AWS/EC2', 2], ['Custom', 1]]);
    expect(searchMetrics(metrics, '', '', 2)).toHaveLength(2);
  });

  it('offers the metric queries of a widget as pins, periods in whole minutes', () => {
    const body = JSON.stringify({
      widgets: [{ type: 'metric', properties: { period: 90, metrics: [['AWS/EC2', 'CPUUtilization', 'InstanceId', 'i-1'], [{ expression: 'm0 * 2' }], ['AWS/EC2', 'NetworkIn', { stat: 'Sum', period: 20, label: 'In' }]] } }],
    });
    const widget = parseDashboard(body).widgets[0];
    if (widget.kind !== 'metric') throw new Error('metric widget expected');
    expect(pinTargets(widget, 'p', 'r')).toEqual([
      { profile: 'p', region: 'r', namespace: 'AWS/EC2', metricName: 'CPUUtilization', dimensions: [{ name: 'InstanceId', value: 'i-1' }], stat: 'Average', period: 120, label: 'CPUUtilization' },
      { profile: 'p', region: 'r', namespace: 'AWS/EC2', metricName: 'NetworkIn', dimensions: [], stat: 'Sum', period: 60, label: 'In' },
    ]);
  });
});

describe('favourites', () => {
  it('drops entries without their texts and matches local ones by id only', async () => {
    const { favouriteMatches, parseFavourites } = await import('./cloudwatchModel');
    const list = parseFavourites([
      { id: 'a', profile: 'p', region: 'r', dashboardName: 'Alpha', label: ' ' },
      { id: 'b', profile: 'p', region: 'r' },
      { id: 'c', profile: 'p', region: 'r', dashboardName: 'mine', localId: 'local-1' },
    ])!;
    expect(list.map((f) => f.id)).toEqual(['a', 'c']);
    expect(list[0].label).toBeUndefined();
    expect(favouriteMatches(list[0], { profile: 'p', region: 'r', name: 'Alpha' })).toBe(true);
    expect(favouriteMatches(list[0], { profile: 'p', region: 'x', name: 'Alpha' })).toBe(false);
    expect(favouriteMatches(list[1], { profile: 'q', region: 'z', name: 'renamed', localId: 'local-1' })).toBe(true);
    expect(favouriteMatches(list[1], { profile: 'p', region: 'r', name: 'mine' })).toBe(false);
  });
});
