// The page-side model of a CloudWatch dashboard body (a JSON object with a `widgets` list): reading
// it into widgets and metric queries, placing and removing widgets on the 24-column grid, the
// one-widget body of a widget pin, and the file format dashboards are exported to and imported from.
// Reading is lenient: a missing or ill-typed field takes its default and a bad entry is skipped.

export const GRID_COLUMNS = 24;
export const GRID_ROW_PX = 34;
export const MAX_WIDGETS = 500;
export const DASHBOARD_FILE_FORMAT = 'dashboard/v1';
const REGION_PATTERN = /^[a-z]{2}(-[a-z]+)+-\d$/;
const QUERY_ID_PATTERN = /^[a-z][A-Za-z0-9_]*$/;
const MAX_NAME_CHARS = 255;

export interface MetricDimension {
  name: string;
  value: string;
}

// One query as `cloudwatch_get_metric_data` takes it, plus colour and axis for drawing.
export interface MetricQuery {
  id: string;
  label?: string;
  returnData: boolean;
  period?: number;
  expression?: string;
  namespace?: string;
  metricName?: string;
  dimensions?: MetricDimension[];
  stat?: string;
  color?: string;
  yAxis: 'left' | 'right';
}

export type MetricView = 'timeSeries' | 'singleValue' | 'gauge' | 'bar' | 'pie' | 'table';

interface WidgetBase {
  index: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export type DashboardWidget =
  | (WidgetBase & {
      kind: 'metric';
      title: string;
      region?: string;
      view: MetricView;
      stacked: boolean;
      queries: MetricQuery[];
      annotations: { value: number; label?: string }[];
      yMin?: number;
      yMax?: number;
    })
  | (WidgetBase & { kind: 'text'; markdown: string })
  | (WidgetBase & { kind: 'alarm'; title: string; alarmArns: string[] })
  | (WidgetBase & { kind: 'other'; type: string; title: string });

export interface ParsedDashboard {
  widgets: DashboardWidget[];
  relativeMs?: number;
  startMs?: number;
  endMs?: number;
}

type JsonObject = Record<string, unknown>;

const isObject = (v: unknown): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

function readObject(body: string): JsonObject | undefined {
  try {
    const value: unknown = JSON.parse(body);
    return isObject(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

const VIEWS: MetricView[] = ['timeSeries', 'singleValue', 'gauge', 'bar', 'pie', 'table'];

// "-P1W2DT3H" and the like: the length of a negative ISO-8601 duration in milliseconds.
export function relativeDurationMs(value: string): number | undefined {
  const m = /^-P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/.exec(value);
  if (!m) return undefined;
  const [w, d, h, min, s] = m.slice(1).map((part) => Number(part ?? 0));
  const ms = ((((w * 7 + d) * 24 + h) * 60 + min) * 60 + s) * 1000;
  return ms > 0 ? ms : undefined;
}

export function parseMetrics(metrics: unknown, defaults: { stat?: string; period?: number }): MetricQuery[] {
  if (!Array.isArray(metrics)) return [];
  const out: MetricQuery[] = [];
  let previous: unknown[] = [];
  metrics.forEach((element, position) => {
    if (!Array.isArray(element)) return;
    const last = element[element.length - 1];
    const options: JsonObject = isObject(last) ? last : {};
    const positional = (isObject(last) ? element.slice(0, -1) : element).map((v, i) => (v === '.' ? previous[i] : v));
    previous = positional;
    const query: MetricQuery = {
      id: text(options.id) ?? `m${position}`,
      returnData: options.visible !== false,
      yAxis: options.yAxis === 'right' ? 'right' : 'left',
    };
    if (text(options.label) !== undefined) query.label = text(options.label);
    if (text(options.color) !== undefined) query.color = text(options.color);
    const period = num(options.period) ?? defaults.period;
    if (period !== undefined) query.period = period;
    if (text(options.expression) !== undefined) {
      query.expression = text(options.expression);
    } else {
      const [namespace, metricName] = positional;
      if (typeof namespace !== 'string' || typeof metricName !== 'string') return;
      query.namespace = namespace;
      query.metricName = metricName;
      query.dimensions = [];
      for (let i = 2; i + 1 < positional.length; i += 2) {
        const [name, value] = [positional[i], positional[i + 1]];
        if (typeof name === 'string' && typeof value === 'string') query.dimensions.push({ name, value });
      }
      query.stat = text(options.stat) ?? defaults.stat ?? 'Average';
    }
    out.push(query);
  });
  labelSharedMetrics(out);
  return out.filter((q) => QUERY_ID_PATTERN.test(q.id));
}

// Unlabelled queries of a metric name used more than once are told apart by what differs.
function labelSharedMetrics(queries: MetricQuery[]): void {
  const byName = new Map<string, MetricQuery[]>();
  for (const q of queries) {
    if (q.metricName === undefined) continue;
    byName.set(q.metricName, [...(byName.get(q.metricName) ?? []), q]);
  }
  for (const [name, group] of byName) {
    if (group.length < 2) continue;
    const dimensionNames = [...new Set(group.flatMap((q) => (q.dimensions ?? []).map((d) => d.name)))];
    const varying = dimensionNames.filter((dn) => new Set(group.map((q) => q.dimensions?.find((d) => d.name === dn)?.value)).size > 1);
    const statsDiffer = new Set(group.map((q) => q.stat)).size > 1;
    for (const q of group) {
      if (q.label !== undefined) continue;
      const parts = [name];
      for (const dn of varying) {
        const value = q.dimensions?.find((d) => d.name === dn)?.value;
        if (value !== undefined) parts.push(value);
      }
      if (statsDiffer && q.stat) parts.push(q.stat);
      q.label = parts.join(' · ');
    }
  }
}

function widgetOf(entry: JsonObject, index: number, bottom: number): DashboardWidget {
  const props: JsonObject = isObject(entry.properties) ? entry.properties : {};
  const base: WidgetBase = {
    index,
    x: num(entry.x) ?? 0,
    y: num(entry.y) ?? bottom,
    width: Math.min(GRID_COLUMNS, Math.max(1, num(entry.width) ?? 6)),
    height: Math.max(1, num(entry.height) ?? 6),
  };
  const type = text(entry.type) ?? 'unknown';
  if (type === 'metric') {
    const queries = parseMetrics(props.metrics, { stat: text(props.stat), period: num(props.period) });
    const yAxis = isObject(props.yAxis) && isObject(props.yAxis.left) ? props.yAxis.left : {};
    const horizontal = isObject(props.annotations) && Array.isArray(props.annotations.horizontal) ? props.annotations.horizontal : [];
    const view = VIEWS.includes(props.view as MetricView) ? (props.view as MetricView) : 'timeSeries';
    return {
      ...base,
      kind: 'metric',
      title: text(props.title) ?? queries.find((q) => q.metricName)?.metricName ?? 'Metric',
      region: text(props.region),
      view,
      stacked: props.stacked === true,
      queries,
      annotations: horizontal
        .filter((a): a is JsonObject => isObject(a) && num(a.value) !== undefined)
        .map((a) => ({ value: a.value as number, label: text(a.label) })),
      yMin: num(yAxis.min),
      yMax: num(yAxis.max),
    };
  }
  if (type === 'text') return { ...base, kind: 'text', markdown: text(props.markdown) ?? '' };
  if (type === 'alarm') {
    const arns = Array.isArray(props.alarms) ? props.alarms.filter((a): a is string => typeof a === 'string') : [];
    return { ...base, kind: 'alarm', title: text(props.title) ?? 'Alarms', alarmArns: arns };
  }
  return { ...base, kind: 'other', type, title: text(props.title) ?? (type === 'log' ? 'Logs Insights' : type) };
}

export function parseDashboard(body: string): ParsedDashboard {
  const root = readObject(body);
  if (!root) return { widgets: [] };
  const widgets: DashboardWidget[] = [];
  let bottom = 0;
  (Array.isArray(root.widgets) ? root.widgets : []).forEach((entry, index) => {
    if (!isObject(entry)) return;
    const widget = widgetOf(entry, index, bottom);
    bottom = Math.max(bottom, widget.y + widget.height);
    widgets.push(widget);
  });
  widgets.sort((a, b) => a.y - b.y || a.x - b.x);
  const out: ParsedDashboard = { widgets };
  const start = text(root.start);
  if (start !== undefined) {
    const relative = relativeDurationMs(start);
    if (relative !== undefined) out.relativeMs = relative;
    else if (!Number.isNaN(Date.parse(start))) out.startMs = Date.parse(start);
  }
  const end = text(root.end);
  if (end !== undefined && !Number.isNaN(Date.parse(end))) out.endMs = Date.parse(end);
  return out;
}

// ---- editing ---------------------------------------------------------------------------------

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

function boxOf(entry: unknown): Box {
  const e: JsonObject = isObject(entry) ? entry : {};
  return { x: num(e.x) ?? 0, y: num(e.y) ?? 0, width: num(e.width) ?? 6, height: num(e.height) ?? 6 };
}

const write = (root: JsonObject) => JSON.stringify(root, null, 2);

function appendWidget(body: string, width: number, make: (x: number, y: number) => JsonObject): string {
  const root = readObject(body) ?? {};
  const widgets = Array.isArray(root.widgets) ? [...root.widgets] : [];
  const boxes = widgets.map(boxOf);
  const bottom = boxes.reduce((m, b) => Math.max(m, b.y + b.height), 0);
  const lastRow = boxes.filter((b) => b.y + b.height === bottom);
  const used = lastRow.reduce((sum, b) => sum + b.width, 0);
  const [x, y] = lastRow.length > 0 && used + width <= GRID_COLUMNS ? [used, lastRow[0].y] : [0, bottom];
  widgets.push(make(x, y));
  return write({ ...root, widgets });
}

export interface MetricWidgetSpec {
  title: string;
  view: MetricView;
  stacked: boolean;
  region?: string;
  metrics: { namespace: string; metricName: string; dimensions: MetricDimension[]; stat: string }[];
}

export function addMetricWidget(body: string, spec: MetricWidgetSpec): string {
  return appendWidget(body, 12, (x, y) => ({
    type: 'metric',
    x,
    y,
    width: 12,
    height: 6,
    properties: {
      title: spec.title,
      view: spec.view,
      stacked: spec.stacked,
      ...(spec.region ? { region: spec.region } : {}),
      metrics: spec.metrics.map((m) => [m.namespace, m.metricName, ...m.dimensions.flatMap((d) => [d.name, d.value]), { stat: m.stat }]),
    },
  }));
}

export function addAlarmWidget(body: string, spec: { title: string; alarmArns: string[] }): string {
  return appendWidget(body, 6, (x, y) => ({ type: 'alarm', x, y, width: 6, height: 6, properties: { title: spec.title, alarms: spec.alarmArns } }));
}

export function removeWidget(body: string, index: number): string {
  const root = readObject(body);
  if (!root || !Array.isArray(root.widgets)) return body;
  const widgets = root.widgets.filter((_, i) => i !== index);
  const order = widgets.map((w, i) => ({ i, box: boxOf(w) })).sort((a, b) => a.box.y - b.box.y || a.box.x - b.box.x);
  const placed: Box[] = [];
  for (const { i, box } of order) {
    const overlaps = placed.filter((p) => p.x < box.x + box.width && box.x < p.x + p.width);
    const y = overlaps.reduce((m, p) => Math.max(m, p.y + p.height), 0);
    const moved = { ...box, y };
    placed.push(moved);
    if (isObject(widgets[i])) widgets[i] = { ...(widgets[i] as JsonObject), y };
  }
  return write({ ...root, widgets });
}

export interface MetricPinTarget {
  region: string;
  namespace: string;
  metricName: string;
  dimensions: MetricDimension[];
  stat: string;
  period: number;
}

export function pinBody(pin: MetricPinTarget, label: string): string {
  const metric = [pin.namespace, pin.metricName, ...pin.dimensions.flatMap((d) => [d.name, d.value]), { stat: pin.stat, period: pin.period, label }];
  return write({
    widgets: [
      { type: 'metric', x: 0, y: 0, width: 24, height: 10, properties: { title: label, view: 'timeSeries', region: pin.region, period: pin.period, metrics: [metric] } },
    ],
  });
}

// ---- files -------------------------------------------------------------------------------------

export interface LocalDashboard {
  name: string;
  region: string;
  body: string;
}

export function dashboardFileName(name: string): string {
  const stem = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return `${stem || 'dashboard'}.dashboard.json`;
}

export function exportDashboardFile(dashboard: LocalDashboard): string {
  const body = readObject(dashboard.body) ?? { widgets: [] };
  return JSON.stringify({ calderix: DASHBOARD_FILE_FORMAT, name: dashboard.name, region: dashboard.region, body }, null, 2);
}

export type ImportResult = { ok: true; name: string; region: string; body: string; warnings: string[] } | { ok: false; error: string };

export function importDashboardFile(fileText: string, fileName: string, fallbackRegion: string): ImportResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(fileText);
  } catch {
    return { ok: false, error: 'This file is not valid JSON.' };
  }
  if (!isObject(parsed)) return { ok: false, error: 'This file is not a dashboard: expected a JSON object.' };
  const warnings: string[] = [];
  let name = fileName.replace(/\.[^.]*$/, '').replace(/\.dashboard$/i, '');
  let region = fallbackRegion;
  let body: unknown = parsed;
  if ('calderix' in parsed) {
    const version = parsed.calderix;
    if (version !== DASHBOARD_FILE_FORMAT) {
      const shown = typeof version === 'string' ? version : JSON.stringify(version);
      return { ok: false, error: `This file was made by a newer or unknown version of Calderix (${shown}).` };
    }
    body = parsed.body;
    if (typeof body === 'string') {
      try {
        body = JSON.parse(body);
      } catch {
        return { ok: false, error: 'The dashboard body in this file is not valid JSON.' };
      }
    }
    name = typeof parsed.name === 'string' ? parsed.name : '';
    const given = parsed.region;
    if (typeof given === 'string' && given.trim() !== '') {
      if (REGION_PATTERN.test(given)) region = given;
      else warnings.push(`“${given}” does not look like an AWS region, so ${fallbackRegion} is used.`);
    }
  }
  if (!isObject(body)) return { ok: false, error: 'This file has no dashboard body: expected a JSON object with a widgets list.' };
  if (!('widgets' in body)) return { ok: false, error: 'This dashboard has no widgets list.' };
  if (!Array.isArray(body.widgets)) return { ok: false, error: 'The widgets in this dashboard are not a list.' };
  if (body.widgets.length > MAX_WIDGETS) {
    return { ok: false, error: `This dashboard has ${body.widgets.length} widgets; CloudWatch allows at most ${MAX_WIDGETS}.` };
  }
  const kept: unknown[] = [];
  const consoleOnly: string[] = [];
  let consoleOnlyCount = 0;
  body.widgets.forEach((entry, i) => {
    const type = isObject(entry) ? text(entry.type) : undefined;
    if (!type) {
      warnings.push(`Widget ${i + 1} has no type and was skipped.`);
      return;
    }
    if (!['metric', 'text', 'alarm'].includes(type)) {
      consoleOnlyCount += 1;
      if (!consoleOnly.includes(type)) consoleOnly.push(type);
    }
    kept.push(entry);
  });
  if (consoleOnlyCount === 1) warnings.push(`1 widget (${consoleOnly.join(', ')}) is kept but only open in the CloudWatch console.`);
  if (consoleOnlyCount > 1) {
    warnings.push(`${consoleOnlyCount} widgets (${consoleOnly.join(', ')}) are kept but only open in the CloudWatch console.`);
  }
  const trimmed = Array.from(name.trim()).slice(0, MAX_NAME_CHARS).join('');
  return { ok: true, name: trimmed || 'Imported dashboard', region, body: write({ ...body, widgets: kept }), warnings };
}
