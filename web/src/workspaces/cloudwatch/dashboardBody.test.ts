import { describe, expect, it } from 'vitest';
import {
  addAlarmWidget,
  addMetricWidget,
  dashboardFileName,
  exportDashboardFile,
  importDashboardFile,
  parseDashboard,
  parseMetrics,
  pinBody,
  relativeDurationMs,
  removeWidget,
} from './dashboardBody';

const body = (widgets: unknown[], extra: Record<string, unknown> = {}) => JSON.stringify({ widgets, ...extra });
const boxes = (text: string) =>
  (JSON.parse(text).widgets as { x: number; y: number; width: number; type: string }[]).map((w) => [w.type, w.x, w.y, w.width]);

describe('parseDashboard', () => {
  it('reads each kind with its defaults and sorts by y, then x', () => {
    const parsed = parseDashboard(
      body([
        { type: 'text', x: 12, y: 0, width: 12, height: 3, properties: { markdown: '# Hi' } },
        { type: 'metric', properties: { view: 'sparkline', stacked: 'yes', yAxis: { left: { min: 0, max: 100 } }, annotations: { horizontal: [{ value: 80, label: 'high' }, { label: 'no value' }] }, metrics: [['AWS/EC2', 'CPUUtilization']] } },
        { type: 'alarm', x: 0, y: 0, width: 40, height: 0, properties: { alarms: ['arn:aws:cloudwatch:eu-west-1:1:alarm:a:b', 7] } },
        { type: 'log', x: 0, y: 20 },
        { x: 6, y: 20 },
        'not a widget',
      ]),
    );
    expect(parsed.widgets.map((w) => [w.kind, w.index, w.x, w.y, w.width, w.height])).toEqual([
      ['alarm', 2, 0, 0, 24, 1],
      ['text', 0, 12, 0, 12, 3],
      ['metric', 1, 0, 3, 6, 6],
      ['other', 3, 0, 20, 6, 6],
      ['other', 4, 6, 20, 6, 6],
    ]);
    const [alarm, , metric, log, unknown] = parsed.widgets;
    expect(alarm).toMatchObject({ title: 'Alarms', alarmArns: ['arn:aws:cloudwatch:eu-west-1:1:alarm:a:b'] });
    expect(metric).toMatchObject({ title: 'CPUUtilization', view: 'timeSeries', stacked: false, yMin: 0, yMax: 100, annotations: [{ value: 80, label: 'high' }] });
    expect(log).toMatchObject({ type: 'log', title: 'Logs Insights' });
    expect(unknown).toMatchObject({ type: 'unknown', title: 'unknown' });
  });

  it('gives no widgets for a body that is not an object', () => {
    for (const text of ['', 'not json', '[]', 'null']) expect(parseDashboard(text).widgets).toEqual([]);
  });

  it('reads relative and absolute times', () => {
    expect(parseDashboard(body([], { start: '-PT3H' })).relativeMs).toBe(3 * 3600_000);
    expect(parseDashboard(body([], { start: '-P1W2D' })).relativeMs).toBe(9 * 86400_000);
    expect(parseDashboard(body([], { start: '2026-01-01T00:00:00Z', end: '2026-01-02T00:00:00Z' }))).toMatchObject({
      startMs: Date.UTC(2026, 0, 1),
      endMs: Date.UTC(2026, 0, 2),
    });
    for (const value of ['-PT0H', 'P1D', '-P1.5D']) expect(relativeDurationMs(value)).toBeUndefined();
  });
});

describe('parseMetrics', () => {
  it('repeats "." from the element before and labels what differs', () => {
    const queries = parseMetrics(
      [
        ['AWS/EC2', 'CPUUtilization', 'InstanceId', 'i-1'],
        ['.', '.', '.', 'i-2', { color: '#f00', yAxis: 'right' }],
      ],
      { period: 300 },
    );
    expect(queries.map((q) => [q.id, q.label, q.dimensions, q.stat, q.period, q.yAxis])).toEqual([
      ['m0', 'CPUUtilization · i-1', [{ name: 'InstanceId', value: 'i-1' }], 'Average', 300, 'left'],
      ['m1', 'CPUUtilization · i-2', [{ name: 'InstanceId', value: 'i-2' }], 'Average', 300, 'right'],
    ]);
  });

  it('reads expressions, hidden queries, stats and drops bad ids and incomplete metrics', () => {
    const queries = parseMetrics(
      [
        [{ expression: 'm1 * 2', id: 'e1', label: 'Double' }],
        ['AWS/EC2', 'NetworkIn', 'InstanceId', 5, { stat: 'Sum', visible: false, period: 60 }],
        ['AWS/EC2', 'NetworkIn', { id: 'Bad-id' }],
        [7, 'NoNamespace'],
        'not an array',
      ],
      { stat: 'Maximum' },
    );
    expect(queries).toEqual([
      { id: 'e1', label: 'Double', returnData: true, yAxis: 'left', expression: 'm1 * 2' },
      { id: 'm1', returnData: false, yAxis: 'left', period: 60, namespace: 'AWS/EC2', metricName: 'NetworkIn', dimensions: [], stat: 'Sum', label: 'NetworkIn · Sum' },
    ]);
  });
});

describe('placing and removing widgets', () => {
  const row = body([
    { type: 'metric', x: 0, y: 0, width: 12, height: 6 },
    { type: 'metric', x: 12, y: 0, width: 6, height: 6 },
  ]);

  it('puts a widget beside the last row when it fits, else on a new row', () => {
    expect(boxes(addAlarmWidget(row, { title: 'A', alarmArns: ['arn'] })).at(-1)).toEqual(['alarm', 18, 0, 6]);
    const withMetric = addMetricWidget(row, {
      title: 'CPU',
      view: 'timeSeries',
      stacked: false,
      region: 'eu-west-1',
      metrics: [{ namespace: 'AWS/EC2', metricName: 'CPUUtilization', dimensions: [{ name: 'InstanceId', value: 'i-1' }], stat: 'p99' }],
    });
    expect(boxes(withMetric).at(-1)).toEqual(['metric', 0, 6, 12]);
    expect(JSON.parse(withMetric).widgets[2].properties).toEqual({
      title: 'CPU',
      view: 'timeSeries',
      stacked: false,
      region: 'eu-west-1',
      metrics: [['AWS/EC2', 'CPUUtilization', 'InstanceId', 'i-1', { stat: 'p99' }]],
    });
    expect(withMetric).toContain('\n  "widgets"');
    expect(boxes(addAlarmWidget('not json', { title: 'A', alarmArns: [] }))).toEqual([['alarm', 0, 0, 6]]);
  });

  it('closes the gap a removed widget leaves', () => {
    const column = body([
      { type: 'text', x: 0, y: 0, width: 12, height: 4 },
      { type: 'metric', x: 0, y: 4, width: 12, height: 6 },
      { type: 'alarm', x: 12, y: 0, width: 12, height: 2 },
      { type: 'metric', x: 0, y: 10, width: 24, height: 6 },
    ]);
    expect(boxes(removeWidget(column, 0))).toEqual([
      ['metric', 0, 0, 12],
      ['alarm', 12, 0, 12],
      ['metric', 0, 6, 24],
    ]);
    expect(removeWidget('not json', 0)).toBe('not json');
  });

  it('makes the one-widget body of a pin', () => {
    const pin = { region: 'eu-west-1', namespace: 'AWS/EC2', metricName: 'CPUUtilization', dimensions: [{ name: 'InstanceId', value: 'i-1' }], stat: 'Average', period: 300 };
    const parsed = parseDashboard(pinBody(pin, 'Web CPU'));
    expect(parsed.widgets).toHaveLength(1);
    expect(parsed.widgets[0]).toMatchObject({ kind: 'metric', title: 'Web CPU', x: 0, y: 0, width: 24, height: 10, region: 'eu-west-1' });
    if (parsed.widgets[0].kind === 'metric') expect(parsed.widgets[0].queries[0]).toMatchObject({ label: 'Web CPU', period: 300, stat: 'Average' });
  });
});

describe('dashboard files', () => {
  it('exports under a file name made from the dashboard name', () => {
    const file = exportDashboardFile({ name: 'Prod API', region: 'eu-west-1', body: 'broken' });
    expect(JSON.parse(file)).toEqual({ calderix: 'dashboard/v1', name: 'Prod API', region: 'eu-west-1', body: { widgets: [] } });
    expect(file.split('\n')[1]).toBe('  "calderix": "dashboard/v1",');
    const names: [string, string][] = [['Prod API', 'prod-api'], ['--Ünïcode--', 'n-code'], ['***', 'dashboard']];
    for (const [name, stem] of names) expect(dashboardFileName(name)).toBe(`${stem}.dashboard.json`);
  });

  it('imports its own files and plain CloudWatch bodies', () => {
    const own = importDashboardFile(exportDashboardFile({ name: '  Ops  ', region: 'us-east-1', body: body([{ type: 'text' }]) }), 'x.json', 'eu-west-1');
    expect(own).toMatchObject({ ok: true, name: 'Ops', region: 'us-east-1', warnings: [] });
    const plain = importDashboardFile(body([{ type: 'metric' }, { type: 'log' }, { type: 'explorer' }, { type: 'log' }, {}]), 'api.DASHBOARD.json', 'eu-west-1');
    expect(plain).toMatchObject({
      ok: true,
      name: 'api',
      region: 'eu-west-1',
      warnings: ['Widget 5 has no type and was skipped.', '3 widgets (log, explorer) are kept but only open in the CloudWatch console.'],
    });
    if (plain.ok) expect(JSON.parse(plain.body).widgets).toHaveLength(4);
    const oddRegion = importDashboardFile(JSON.stringify({ calderix: 'dashboard/v1', name: '', region: 'mars-1', body: body([]) }), 'a.json', 'eu-west-1');
    expect(oddRegion).toMatchObject({ ok: true, name: 'Imported dashboard', region: 'eu-west-1', warnings: ['“mars-1” does not look like an AWS region, so eu-west-1 is used.'] });
  });

  it('refuses what is not a dashboard', () => {
    const cases: [string, string][] = [
      ['{', 'This file is not valid JSON.'],
      ['[]', 'This file is not a dashboard: expected a JSON object.'],
      [JSON.stringify({ calderix: 'dashboard/v2' }), 'This file was made by a newer or unknown version of Calderix (dashboard/v2).'],
      [JSON.stringify({ calderix: 2 }), 'This file was made by a newer or unknown version of Calderix (2).'],
      [JSON.stringify({ calderix: 'dashboard/v1', body: '{' }), 'The dashboard body in this file is not valid JSON.'],
      [JSON.stringify({ calderix: 'dashboard/v1', body: [] }), 'This file has no dashboard body: expected a JSON object with a widgets list.'],
      ['{}', 'This dashboard has no widgets list.'],
      [JSON.stringify({ widgets: {} }), 'The widgets in this dashboard are not a list.'],
      [body(Array.from({ length: 501 }, () => ({ type: 'text' }))), 'This dashboard has 501 widgets; CloudWatch allows at most 500.'],
    ];
    for (const [text, error] of cases) expect(importDashboardFile(text, 'f.json', 'eu-west-1')).toEqual({ ok: false, error });
    expect(importDashboardFile(body(Array.from({ length: 500 }, () => ({ type: 'text' }))), 'f.json', 'eu-west-1').ok).toBe(true);
  });
});
