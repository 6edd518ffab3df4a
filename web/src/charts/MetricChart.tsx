import { Area, AreaChart, CartesianGrid, Line, LineChart, ReferenceLine, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useThemeValue } from '../theme/themeStore';
import { formatMetricNumber, formatShortDateTime } from '../lib/format';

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
  const d = new Date(t);
  return end - start > HOURS_36
    ? d.toLocaleDateString(undefined, { month: 'short', day: 'numeric' })
    : d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
}

export function seriesColors(count: number, colors: readonly string[], palette: readonly string[]): string[] {
  return Array.from({ length: count }, (_, i) => colors[i] ?? palette[i % palette.length]);
}

export function MetricChart({ series, start, end, stacked = false, annotations = [], colors = [], yMin, yMax }: {
  series: readonly ChartSeries[];
  start: number;
  end: number;
  stacked?: boolean;
  annotations?: readonly ChartAnnotation[];
  colors?: readonly string[];
  yMin?: number;
  yMax?: number;
}) {
  const theme = useThemeValue(readChartTheme);
  const rows = mergeSeries(series);
  if (rows.length === 0) return <div className="empty-state" style={{ fontSize: 'var(--text-xs)' }}>No data in this range</div>;
  const palette = seriesColors(series.length, colors, theme.palette);
  const lows = annotations.map((a) => a.value);
  const domain: [number | 'auto' | ((v: number) => number), number | 'auto' | ((v: number) => number)] = [
    yMin ?? (lows.length ? (v: number) => Math.min(v, ...lows) : 'auto'),
    yMax ?? (lows.length ? (v: number) => Math.max(v, ...lows) : 'auto'),
  ];
  const common = (
    <>
      <CartesianGrid stroke={theme.grid} vertical={false} />
      <XAxis
        dataKey="t"
        type="number"
        scale="time"
        domain={[start, end]}
        tickCount={5}
        minTickGap={32}
        tickFormatter={(t: number) => tickLabel(t, start, end)}
        stroke={theme.grid}
        tick={{ fill: theme.text, fontSize: 10 }}
      />
      <YAxis width={44} tickCount={4} domain={domain} tickFormatter={(v: number) => formatMetricNumber(v)} stroke={theme.grid} tick={{ fill: theme.text, fontSize: 10 }} allowDataOverflow={yMax !== undefined} />
      <Tooltip
        cursor={{ stroke: theme.text, strokeWidth: 1 }}
        isAnimationActive={false}
        contentStyle={{ background: 'var(--bg-overlay)', border: '1px solid var(--border-secondary)', borderRadius: 6, fontSize: 11 }}
        labelFormatter={(t) => formatShortDateTime(Number(t))}
        formatter={(v, name) => [formatMetricNumber(Number(v)), series[Number(String(name).slice(1))]?.label ?? name]}
      />
      {annotations.map((a, i) => (
        <ReferenceLine key={i} y={a.value} stroke={theme.danger} strokeDasharray="4 3" label={a.label ? { value: a.label, position: 'insideTopRight', fontSize: 10, fill: theme.danger } : undefined} />
      ))}
    </>
  );
  return (
    <ResponsiveContainer width="100%" height="100%">
      {stacked ? (
        <AreaChart data={rows}>
          {common}
          {series.map((s, i) => (
            <Area key={s.id} dataKey={`s${i}`} stackId="1" stroke={palette[i]} fill={palette[i]} fillOpacity={0.25} strokeWidth={1.5} connectNulls isAnimationActive={false} dot={false} />
          ))}
        </AreaChart>
      ) : (
        <LineChart data={rows}>
          {common}
          {series.map((s, i) => (
            <Line key={s.id} dataKey={`s${i}`} stroke={palette[i]} strokeWidth={1.75} dot={false} connectNulls isAnimationActive={false} />
          ))}
        </LineChart>
      )}
    </ResponsiveContainer>
  );
}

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
