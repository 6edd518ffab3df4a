import { memo, useCallback, useMemo } from 'react';
import { Area, AreaChart, CartesianGrid, Line, LineChart, ReferenceLine, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartBox } from './ChartBox';
import { SWATCH_TOOLTIP_CLASS, TOOLTIP_STYLE } from './tooltipStyle';
import { useThemeValue } from '../theme/themeStore';
import { formatMetricNumber, formatShortDateTime, formatMoment } from '../lib/format';

export interface ChartPoint {
  t: number;
  v: number;
}

export interface ChartSeries {
  id: string;
  label: string;
  points: readonly ChartPoint[];
}

export interface ChartAnnotation {
  value: number;
  label?: string;
}

const PALETTE_VARS = ['--accent-text', '--syntax-type', '--syntax-literal', '--status-warning', '--syntax-string', '--syntax-number', '--status-success', '--text-tertiary'];

function cssVar(name: string): string {
  if (typeof document === 'undefined') return '#888';
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || '#888';
}

export function readChartTheme() {
  return { palette: PALETTE_VARS.map(cssVar), grid: cssVar('--border-primary'), danger: cssVar('--text-danger'), text: cssVar('--text-tertiary') };
}

/** The points of all series merged by timestamp into rows {t, s0, s1, …}, sorted by time. */
export function mergeSeries(series: readonly ChartSeries[]): Record<string, number>[] {
  const byTime = new Map<number, Record<string, number>>();
  series.forEach((s, i) => {
    for (const p of s.points) {
      const row = byTime.get(p.t) ?? { t: p.t };
      row[`s${i}`] = p.v;
      byTime.set(p.t, row);
    }
  });
  return [...byTime.values()].sort((a, b) => a.t - b.t);
}

const HOURS_36 = 36 * 3_600_000;

// Room at the right for half of the last time label, which is centred on its tick at the edge.
const CHART_MARGIN = { top: 5, right: 22, bottom: 5, left: 5 };

export function tickLabel(t: number, start: number, end: number): string {
  return formatMoment(t, end - start > HOURS_36 ? 'monthDay' : 'hourMinute');
}

export function seriesColors(count: number, colors: readonly string[], palette: readonly string[]): string[] {
  return Array.from({ length: count }, (_, i) => colors[i] ?? palette[i % palette.length]);
}

/** Step multipliers that read as round numbers on an axis, per power of ten. */
const NICE_STEPS = [1, 2, 2.5, 5, 10];

/**
 * About `count` round, evenly spaced values from at or below `low` to at or above `high`
 * (0, 20, 40, 60, 80 rather than 0, 23, 46, 80).
 */
export function niceTicks(low: number, high: number, count = 4): number[] {
  if (!Number.isFinite(low) || !Number.isFinite(high)) return [];
  if (low > high) [low, high] = [high, low];
  const span = high - low || Math.abs(high) || 1;
  // The smallest round step that spans the range in at most one tick more than asked.
  let power = 10 ** Math.floor(Math.log10(span / Math.max(1, count)));
  for (;;) {
    for (const k of NICE_STEPS) {
      const step = k * power;
      const first = Math.floor(low / step + 1e-9);
      let last = Math.ceil(high / step - 1e-9);
      if (last === first) last = first + 1;
      if (last - first + 1 > count + 1) continue;
      const digits = Math.max(0, 1 - Math.floor(Math.log10(step)));
      return Array.from({ length: last - first + 1 }, (_, i) => Number(((first + i) * step).toFixed(digits)));
    }
    power *= 10;
  }
}

/** The lowest and highest value drawn: every series' points, or the stacks' totals. */
export function dataExtent(rows: readonly Record<string, number>[], seriesCount: number, stacked: boolean): [number, number] | null {
  let low = Infinity;
  let high = -Infinity;
  for (const row of rows) {
    let total = 0;
    for (let i = 0; i < seriesCount; i++) {
      const v = row[`s${i}`];
      if (v === undefined || !Number.isFinite(v)) continue;
      if (stacked) total += v;
      else {
        low = Math.min(low, v);
        high = Math.max(high, v);
      }
    }
    if (stacked) {
      low = Math.min(low, 0, total);
      high = Math.max(high, total);
    }
  }
  return low <= high ? [low, high] : null;
}

export interface ValueAxis {
  domain: [number | 'auto', number | 'auto'];
  /** The ticks to draw, or undefined where the chart library picks round ones from the data. */
  ticks?: number[];
}

const AUTO_AXIS: ValueAxis = { domain: ['auto', 'auto'] };

/**
 * The value axis: the given bounds, else the data's widened to take in every threshold line,
 * rounded out to evenly spaced ticks. With neither bounds nor thresholds the chart library's own
 * round ticks from the data are kept.
 */
export function valueAxis(extent: [number, number] | null, yMin: number | undefined, yMax: number | undefined, lines: readonly number[], count = 4): ValueAxis {
  if (yMin === undefined && yMax === undefined && lines.length === 0) return AUTO_AXIS;
  const values = [...(extent ?? []), ...lines];
  const low = yMin ?? (values.length ? Math.min(...values) : 0);
  const high = yMax ?? (values.length ? Math.max(...values) : 1);
  const ticks = niceTicks(low, Math.max(low, high), count);
  if (ticks.length === 0) return AUTO_AXIS;
  const from = yMin ?? ticks[0];
  const to = yMax ?? ticks[ticks.length - 1];
  return { domain: [from, to], ticks: ticks.filter((t) => t >= from && t <= to) };
}

interface MetricChartProps {
  series: readonly ChartSeries[];
  start: number;
  end: number;
  stacked?: boolean;
  annotations?: readonly ChartAnnotation[];
  colors?: readonly string[];
  yMin?: number;
  yMax?: number;
}

const NO_ANNOTATIONS: readonly ChartAnnotation[] = [];
const NO_COLORS: readonly string[] = [];
const TICK_FONT = 10;
const formatValueTick = (v: number) => formatMetricNumber(v);
const formatTooltipLabel = (t: unknown) => formatShortDateTime(Number(t));

function sameList<T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean): boolean {
  return a === b || (a.length === b.length && a.every((x, i) => same(x, b[i])));
}

/**
 * Whether two sets of chart properties draw the same chart. Callers build their series and
 * threshold lists afresh on every render; what counts is what is in them (a series' points by
 * identity, as the answer that brought them), so a parent's clock tick does not redraw the chart.
 */
export function sameChart(a: MetricChartProps, b: MetricChartProps): boolean {
  return (
    a.start === b.start &&
    a.end === b.end &&
    !!a.stacked === !!b.stacked &&
    a.yMin === b.yMin &&
    a.yMax === b.yMax &&
    sameList(a.series, b.series, (x, y) => x.id === y.id && x.label === y.label && x.points === y.points) &&
    sameList(a.annotations ?? NO_ANNOTATIONS, b.annotations ?? NO_ANNOTATIONS, (x, y) => x.value === y.value && x.label === y.label) &&
    sameList(a.colors ?? NO_COLORS, b.colors ?? NO_COLORS, (x, y) => x === y)
  );
}

/**
 * A time series chart. It draws once per change of what it shows: the chart library receives the
 * same domain, formatter and style objects until the data, range or thresholds change, and nothing
 * is drawn while the chart has no room (a hidden workspace).
 */
export const MetricChart = memo(function MetricChart({ series, start, end, stacked = false, annotations = NO_ANNOTATIONS, colors = NO_COLORS, yMin, yMax }: MetricChartProps) {
  const theme = useThemeValue(readChartTheme);
  const rows = useMemo(() => mergeSeries(series), [series]);
  const palette = useMemo(() => seriesColors(series.length, colors, theme.palette), [series.length, colors, theme.palette]);
  const lineKey = annotations.map((a) => a.value).join(',');
  const axis = useMemo(
    () => valueAxis(dataExtent(rows, series.length, stacked), yMin, yMax, lineKey ? lineKey.split(',').map(Number) : []),
    [rows, series.length, stacked, yMin, yMax, lineKey],
  );
  const xDomain = useMemo(() => [start, end], [start, end]);
  const formatTimeTick = useCallback((t: number) => tickLabel(t, start, end), [start, end]);
  const formatTooltip = useCallback(
    (v: unknown, name: unknown) => [formatMetricNumber(Number(v)), series[Number(String(name).slice(1))]?.label ?? String(name)] as [string, string],
    [series],
  );
  const tick = useMemo(() => ({ fill: theme.text, fontSize: TICK_FONT }), [theme.text]);
  const cursor = useMemo(() => ({ stroke: theme.text, strokeWidth: 1 }), [theme.text]);
  const lines = useMemo(
    () =>
      annotations.map((a, i) => (
        <ReferenceLine key={i} y={a.value} stroke={theme.danger} strokeDasharray="4 3" label={a.label ? { value: a.label, position: 'insideTopRight', fontSize: 10, fill: theme.danger } : undefined} />
      )),
    [annotations, theme.danger],
  );
  if (rows.length === 0) return <div className="empty-state" style={{ fontSize: 'var(--text-xs)' }}>No data in this range</div>;
  const common = [
    <CartesianGrid key="grid" stroke={theme.grid} vertical={false} />,
    <XAxis key="x" dataKey="t" type="number" scale="time" domain={xDomain} tickCount={5} minTickGap={32} tickFormatter={formatTimeTick} stroke={theme.grid} tick={tick} />,
    <YAxis key="y" width={44} tickCount={4} domain={axis.domain} ticks={axis.ticks} tickFormatter={formatValueTick} stroke={theme.grid} tick={tick} allowDataOverflow={yMax !== undefined} />,
    <Tooltip key="tip" cursor={cursor} isAnimationActive={false} contentStyle={TOOLTIP_STYLE} wrapperClassName={SWATCH_TOOLTIP_CLASS} labelFormatter={formatTooltipLabel} formatter={formatTooltip} />,
    ...lines,
  ];
  return (
    <ChartBox className="metric-chart">
      {({ width, height }) =>
        stacked ? (
          <AreaChart width={width} height={height} data={rows} margin={CHART_MARGIN}>
            {common}
            {series.map((s, i) => (
              <Area key={s.id} dataKey={`s${i}`} stackId="1" stroke={palette[i]} fill={palette[i]} fillOpacity={0.25} strokeWidth={1.5} connectNulls isAnimationActive={false} dot={false} />
            ))}
          </AreaChart>
        ) : (
          <LineChart width={width} height={height} data={rows} margin={CHART_MARGIN}>
            {common}
            {series.map((s, i) => (
              <Line key={s.id} dataKey={`s${i}`} stroke={palette[i]} strokeWidth={1.75} dot={false} connectNulls isAnimationActive={false} />
            ))}
          </LineChart>
        )
      }
    </ChartBox>
  );
}, sameChart);

export function MetricLegend({ series, colors = [] }: { series: readonly ChartSeries[]; colors?: readonly string[] }) {
  const theme = useThemeValue(readChartTheme);
  if (series.length < 2) return null;
  const palette = seriesColors(series.length, colors, theme.palette);
  return (
    <ul style={{ display: 'flex', flexWrap: 'wrap', gap: '2px 12px', listStyle: 'none', margin: 0, padding: '2px 4px', fontSize: 11 }}>
      {series.map((s, i) => (
        <li key={s.id} title={s.label} style={{ display: 'flex', alignItems: 'center', gap: 5, maxWidth: 180, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          <span className="dot" style={{ background: palette[i] }} />
          {s.label}
        </li>
      ))}
    </ul>
  );
}
