import { useMemo } from 'react';
import { Bar, CartesianGrid, ComposedChart, Legend, Line, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartBox } from '../../charts/ChartBox';
import { formatCount, formatDateTimeSeconds, formatShortDateTime } from '../../lib/format';
import { axisTime, bucketText, chartPoints, chartSeries, formatLatency, type Insights } from './albModel';
import { m } from './messages';

// The window's requests over time: a bar per bucket stacked by status class, with the p95
// latency as a line on its own axis.

export function TrafficChart({ insights }: { insights: Insights }) {
  const points = useMemo(() => chartPoints(insights.timeline), [insights]);
  const series = useMemo(() => chartSeries(insights.timeline), [insights]);
  const windowMs = insights.meta.windowEnd - insights.meta.windowStart;
  const colors: Record<string, string> = { status2xx: 'var(--status-success, #2e9d5b)', status3xx: 'var(--accent-text, #3b82f6)', status4xx: 'var(--status-warning, #d49b00)', status5xx: 'var(--text-danger, #d33)', statusOther: 'var(--text-tertiary, #888)' };
  return (
    <section className="alb__chart" aria-label={m.chartLabel}>
      <div className="alb__chart-body">
        <ChartBox>
          {({ width, height }) => (
          <ComposedChart width={width} height={height} data={points} margin={{ top: 8, right: 8, bottom: 0, left: 0 }}>
            <CartesianGrid strokeDasharray="3 3" vertical={false} stroke="var(--border-primary, #ddd)" />
            <XAxis dataKey="t" type="number" domain={['dataMin', 'dataMax']} scale="time" tickFormatter={(t: number) => axisTime(t, windowMs)} fontSize={11} />
            <YAxis yAxisId="requests" fontSize={11} width={48} tickFormatter={(v: number) => formatCount(v)} allowDecimals={false} />
            <YAxis yAxisId="latency" orientation="right" fontSize={11} width={56} tickFormatter={(v: number) => formatLatency(v)} />
            <Tooltip
              labelFormatter={(t) => (insights.meta.bucketMs < 60000 ? formatDateTimeSeconds(Number(t)) : formatShortDateTime(Number(t)))}
              content={({ active, payload, label }) => {
                if (!active || !payload?.length) return null;
                const p = payload[0].payload as (typeof points)[number];
                return (
                  <div className="alb__tooltip">
                    <strong>{insights.meta.bucketMs < 60000 ? formatDateTimeSeconds(Number(label)) : formatShortDateTime(Number(label))}</strong>
                    <div>{m.sum}: {formatCount(p.requests)}</div>
                    {series.map((s) => (
                      <div key={s.key}>{s.label}: {formatCount(p[s.key])}</div>
                    ))}
                    <div>{m.tooltipP95}: {formatLatency(p.p95)}</div>
                    <div>{m.tooltipP50}: {formatLatency(p.p50)}</div>
                  </div>
                );
              }}
            />
            <Legend wrapperStyle={{ fontSize: 11 }} />
            {series.map((s) => (
              <Bar key={s.key} yAxisId="requests" dataKey={s.key} name={s.label} stackId="status" fill={colors[s.key]} isAnimationActive={false} />
            ))}
            <Line yAxisId="latency" dataKey="p95" name={m.p95Line} stroke="var(--syntax-type, #8b5cf6)" dot={false} isAnimationActive={false} />
          </ComposedChart>
          )}
        </ChartBox>
      </div>
      <div className="alb__chart-foot">
        <span>{bucketText(insights.meta.bucketMs)}</span>
        <span className="alb__caption">{m.caption}</span>
      </div>
    </section>
  );
}