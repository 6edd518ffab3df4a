import { memo, useCallback, useMemo } from 'react';
import { Area, AreaChart, CartesianGrid, Line, LineChart, ReferenceLine, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartBox } from './ChartBox';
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

export function tickLabel(t: number, start: number, end: number): string {
  return formatMoment(t, end - start > HOURS_36 ? 'monthDay' : 'hourMinute');
}

export function seriesColors(count: number, colors: readonly string[], palette: readonly string[]): string[] {
  return Array.from({ length: count }, (_, i) => colors[i] ?? palette[i % palette.length]);
}

type Domain = [number | 'auto' | ((v: number) => number), number | 'auto' | ((v: number) => number)];

/** The value axis: the given bounds, else the data's, widened to take in every threshold line. */
export function valueDomain(yMin: number | undefined, yMax: number | undefined, lines: readonly number[]): Domain {
  if (lines.length === 0) return [yMin ?? 'auto', yMax ?? 'auto'];
  const low = Math.min(...lines);
  const high = Math.max(...lines);
  return [yMin ?? ((v: number) => Math.min(v, low)), yMax ?? ((v: number) => Math.max(v, high))];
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
const TOOLTIP_STYLE = { background: 'var(--bg-overlay)', border: '1px solid var(--border-secondary)', borderRadius: 6, fontSize: 11 };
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
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const domain = useMemo(() => valueDomain(yMin, yMax, annotations.map((a) => a.value)), [yMin, yMax, lineKey]);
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
    <YAxis key="y" width={44} tickCount={4} domain={domain} tickFormatter={formatValueTick} stroke={theme.grid} tick={tick} allowDataOverflow={yMax !== undefined} />,
    <Tooltip key="tip" cursor={cursor} isAnimationActive={false} contentStyle={TOOLTIP_STYLE} labelFormatter={formatTooltipLabel} formatter={formatTooltip} />,
    ...lines,
  ];
  return (
    <ChartBox className="metric-chart">
      {({ width, height }) =>
        stacked ? (
          <AreaChart width={width} height={height} data={rows}>
            {common}
            {series.map((s, i) => (
              <Area key={s.id} dataKey={`s${i}`} stackId="1" stroke={palette[i]} fill={palette[i]} fillOpacity={0.25} strokeWidth={1.5} connectNulls isAnimationActive={false} dot={false} />
            ))}
          </AreaChart>
        ) : (
          <LineChart width={width} height={height} data={rows}>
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
