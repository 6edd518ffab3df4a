import { ChevronDown, ChevronRight } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Area, AreaChart, Line, LineChart, Tooltip, YAxis } from 'recharts';
import { ChartBox } from '../../charts/ChartBox';
import { TOOLTIP_ITEM_STYLE, TOOLTIP_STYLE } from '../../charts/tooltipStyle';
import { errorText } from '../../commands/errorText';
import TimeRangePicker, { resolveTimeRange, timeRangeLabel, type TimeRange } from '../../controls/TimeRangePicker';
import { Button, Notice } from '../../kit';
import { formatTimeOfDay, formatShortDateTime } from '../../lib/format';
import { writeSetting } from '../../lib/storage';
import { lambda } from './commands';
import {
  coldDetail,
  coldFooter,
  coldValue,
  InsightsCache,
  insightsHeaderText,
  insightsKey,
  insightsTexts as t,
  tickRefreshes,
  type ColdStarts,
  type LambdaMetrics,
} from './insightsModel';
import { formatLambdaCount, formatLambdaDuration, formatLambdaRate } from './lambdaFormat';
import { LAMBDA_INSIGHTS_EXPANDED_KEY, readLambdaInsightsExpanded } from './settings';

// The Insights panel of one function: CloudWatch metrics and the cold starts read off its REPORT
// lines, over the workspace's time range. Answers are kept in one memory cache for the page's life.

const cache = new InsightsCache();

const PLACEHOLDER = '…';

const pointTime = (ms: number) => formatShortDateTime(ms);

interface Series {
  key: string;
  label: string;
  format: (v: number | null) => string;
}

// What the chart library is handed stays the same object from render to render, so a chart
// draws once per change of its data.
const FROM_ZERO: [number, 'auto'] = [0, 'auto'];
const CHART_MARGIN = { top: 2, right: 0, bottom: 0, left: 0 };
const TOOLTIP_WRAPPER = { fontSize: 11, zIndex: 2 };
// The charts are a strip at the foot of their tiles, which clip what leaves them: the tooltip
// opens upwards, over the tile's figures.
const UPWARDS = { x: false, y: true };
const LINE_COLORS = ['var(--text-tertiary, #888)', 'var(--accent-text, #3b82f6)', 'var(--text-warning, #c80)'];
const labelTime = (ts: unknown) => pointTime(Number(ts));

const SmallChart = memo(function SmallChart({ data, series, kind }: { data: Record<string, number | null>[]; series: readonly Series[]; kind: 'area' | 'line' }) {
  const formatter = useCallback((v: unknown, name: unknown) => {
    const s = series.find((x) => x.key === name);
    return [s ? s.format(v === null || v === undefined ? null : Number(v)) : String(v), s?.label ?? String(name)] as [string, string];
  }, [series]);
  if (data.length === 0) return <div className="lambda__chart" />;
  const tooltip = <Tooltip labelFormatter={labelTime} formatter={formatter} wrapperStyle={TOOLTIP_WRAPPER} contentStyle={TOOLTIP_STYLE} itemStyle={TOOLTIP_ITEM_STYLE} allowEscapeViewBox={UPWARDS} reverseDirection={UPWARDS} />;
  return (
    <div className="lambda__chart">
      <ChartBox>
        {({ width, height }) => kind === 'area' ? (
          <AreaChart width={width} height={height} data={data} margin={CHART_MARGIN}>
            <YAxis hide domain={FROM_ZERO} />
            {tooltip}
            {series.map((s) => (
              <Area key={s.key} dataKey={s.key} type="monotone" stroke="var(--accent-text, #3b82f6)" fill="var(--accent-bg, #3b82f633)" isAnimationActive={false} />
            ))}
          </AreaChart>
        ) : (
          <LineChart width={width} height={height} data={data} margin={CHART_MARGIN}>
            <YAxis hide domain={FROM_ZERO} />
            {tooltip}
            {series.map((s, i) => (
              <Line key={s.key} dataKey={s.key} type="monotone" dot={false} connectNulls stroke={LINE_COLORS[i]} isAnimationActive={false} />
            ))}
          </LineChart>
        )}
      </ChartBox>
    </div>
  );
});

const count = (v: number | null) => formatLambdaCount(v);
const duration = (v: number | null) => formatLambdaDuration(v);
const SERIES = {
  invocations: [{ key: 'invocations', label: t.tiles.invocations, format: count }],
  errors: [{ key: 'errors', label: t.tiles.errors, format: count }],
  throttles: [{ key: 'throttles', label: t.tiles.throttles, format: count }],
  durations: [
    { key: 'durationP50', label: 'p50', format: duration },
    { key: 'durationP95', label: 'p95', format: duration },
    { key: 'durationP99', label: 'p99', format: duration },
  ],
  concurrency: [{ key: 'concurrency', label: t.tiles.concurrency, format: count }],
  coldStarts: [{ key: 'coldStarts', label: t.tiles.coldStarts, format: count }],
} satisfies Record<string, Series[]>;
const NO_POINTS: Record<string, number | null>[] = [];

function Tile({ label, title, value, detail, tone, children }: { label: string; title?: string; value: string; detail: string; tone?: 'danger' | 'warning'; children?: React.ReactNode }) {
  return (
    <div className="lambda__tile" role="group" aria-label={label}>
      <div className="lambda__tile-label">{title ?? label}</div>
      <div className={`lambda__tile-value${tone === 'danger' ? ' tone-danger' : ''}`}>{value}</div>
      <div className={`lambda__tile-detail${tone ? ` tone-${tone}` : ''}`}>{detail}</div>
      {children}
    </div>
  );
}

export function InsightsPanel({ profile, region, functionName, logGroup, range, onRange, refreshTick }: {
  profile: string;
  region: string;
  functionName: string;
  logGroup: string;
  range: TimeRange;
  onRange: (range: TimeRange) => void;
  refreshTick: number;
}) {
  const [expanded, setExpanded] = useState(readLambdaInsightsExpanded);
  const [metrics, setMetrics] = useState<LambdaMetrics | null>(null);
  const [cold, setCold] = useState<ColdStarts | null>(null);
  const [metricsError, setMetricsError] = useState<string | null>(null);
  const [coldError, setColdError] = useState<string | null>(null);
  const [rangeError, setRangeError] = useState<string | null>(null);
  const [metricsLoading, setMetricsLoading] = useState(false);
  const [coldLoading, setColdLoading] = useState(false);
  const [updatedAt, setUpdatedAt] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const generation = useRef(0);
  const seenReload = useRef(reload);
  const key = insightsKey(profile, region, functionName, logGroup, range);

  const shownKey = useRef<string | null>(null);
  useEffect(() => {
    if (!expanded || !profile) {
      // Folded: what is shown stays until the function or range changes, then goes.
      if (shownKey.current !== key) {
        generation.current++;
        shownKey.current = null;
        setMetrics(null);
        setCold(null);
        setUpdatedAt(null);
        setMetricsLoading(false);
        setColdLoading(false);
      }
      return;
    }
    shownKey.current = key;
    const mine = ++generation.current;
    const current = () => generation.current === mine;
    const forced = seenReload.current !== reload;
    seenReload.current = reload;
    setUpdatedAt(null);
    setMetricsError(null);
    setColdError(null);
    setRangeError(null);
    const hit = forced ? null : cache.fresh(key);
    if (hit) {
      setMetrics(hit.metrics);
      setCold(hit.cold);
      setMetricsLoading(false);
      setColdLoading(false);
      return;
    }
    setMetrics(null);
    setCold(null);
    const resolved = resolveTimeRange(range, Date.now());
    if ('error' in resolved) {
      setRangeError(resolved.error);
      setMetricsLoading(false);
      setColdLoading(false);
      return;
    }
    const args = { profile, region, startTime: resolved.startTime, endTime: resolved.endTime };
    setMetricsLoading(true);
    setColdLoading(true);
    let gotMetrics: LambdaMetrics | null = null;
    let gotCold: ColdStarts | null = null;
    const metricsCall = lambda.getMetrics({ ...args, functionName }).then(
      (answer) => {
        gotMetrics = answer as LambdaMetrics;
        if (current()) setMetrics(gotMetrics);
      },
      (e) => current() && setMetricsError(errorText(e, t.metricsFailed)),
    ).finally(() => current() && setMetricsLoading(false));
    const coldCall = lambda.getColdStarts({ ...args, logGroup }).then(
      (answer) => {
        gotCold = answer as ColdStarts;
        if (current()) setCold(gotCold);
      },
      (e) => current() && setColdError(errorText(e, t.coldFailed)),
    ).finally(() => current() && setColdLoading(false));
    // Only a complete pair is kept.
    void Promise.all([metricsCall, coldCall]).then(() => {
      if (gotMetrics && gotCold) cache.store(key, gotMetrics, gotCold);
    });
  }, [key, expanded, reload]);

  // An auto-refresh tick reads the metrics again; the cold starts stay as they are.
  const seenTick = useRef(refreshTick);
  useEffect(() => {
    if (seenTick.current === refreshTick) return;
    seenTick.current = refreshTick;
    if (!tickRefreshes({ expanded, profile, metricsLoading, range })) return;
    const resolved = resolveTimeRange(range, Date.now());
    if ('error' in resolved) return;
    const mine = generation.current;
    setMetricsLoading(true);
    lambda.getMetrics({ profile, region, startTime: resolved.startTime, endTime: resolved.endTime, functionName }).then(
      (answer) => {
        if (generation.current !== mine) return;
        setMetrics(answer as LambdaMetrics);
        setMetricsError(null);
        cache.replaceMetrics(key, answer as LambdaMetrics);
        setUpdatedAt(formatTimeOfDay(Date.now()));
      },
      () => {},
    ).finally(() => generation.current === mine && setMetricsLoading(false));
  }, [refreshTick]);

  const toggle = () => {
    const next = !expanded;
    setExpanded(next);
    writeSetting(LAMBDA_INSIGHTS_EXPANDED_KEY, next ? 'true' : 'false');
  };

  const header = insightsHeaderText({ rangeLabel: timeRangeLabel(range), periodSeconds: metrics?.periodSeconds ?? null, updatedAt, expanded });
  const totals = metrics?.totals ?? null;
  const shown = (text: string) => (metricsLoading && !metrics ? PLACEHOLDER : text);
  const data = useMemo(() => (metrics ? metrics.points.map((p) => ({ ...p }) as unknown as Record<string, number | null>) : NO_POINTS), [metrics]);
  const coldData = useMemo(() => (cold ? cold.points.map((p) => ({ ...p }) as unknown as Record<string, number | null>) : NO_POINTS), [cold]);

  return (
    <section className="lambda__insights" aria-label={t.toggle}>
      <div className="lambda__insights-head">
        <button type="button" className="lambda__insights-toggle" aria-expanded={expanded} onClick={toggle}>
          {expanded ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden />}
          {t.toggle}
        </button>
        <span className="lambda__insights-line" data-insights-line>{header}</span>
        <span className="spacer" />
        <TimeRangePicker value={range} onChange={onRange} />
        {expanded && (
          <Button onClick={() => setReload((n) => n + 1)} disabled={!profile || metricsLoading || coldLoading}>{t.refresh}</Button>
        )}
      </div>
      {expanded && (
        <div className="lambda__insights-body">
          {rangeError && <Notice>{rangeError}</Notice>}
          {metricsError && <Notice>{metricsError}</Notice>}
          <div className="lambda__tiles">
            <Tile label={t.tiles.invocations} value={shown(count(totals?.invocations ?? null))}
              detail={totals && totals.maxConcurrency !== null ? t.peakConcurrency(count(totals.maxConcurrency)) : t.sumOverRange}>
              <SmallChart data={data} kind="area" series={SERIES.invocations} />
            </Tile>
            <Tile label={t.tiles.errors} value={shown(count(totals?.errors ?? null))} detail={t.errorRate(formatLambdaRate(totals?.errorRate))}
              tone={totals && totals.errors > 0 ? 'danger' : undefined}>
              <SmallChart data={data} kind="area" series={SERIES.errors} />
            </Tile>
            <Tile label={t.tiles.throttles} value={shown(count(totals?.throttles ?? null))}
              detail={totals && totals.throttles > 0 ? t.throttled : t.noThrottles} tone={totals && totals.throttles > 0 ? 'warning' : undefined}>
              <SmallChart data={data} kind="area" series={SERIES.throttles} />
            </Tile>
            <Tile label={t.tiles.p95} title={totals && totals.durationAvg !== null ? t.p95Title(duration(totals.durationAvg)) : undefined}
              value={shown(duration(totals?.durationP95 ?? null))} detail={t.percentiles(duration(totals?.durationP50 ?? null), duration(totals?.durationP99 ?? null))}>
              <SmallChart data={data} kind="line" series={SERIES.durations} />
            </Tile>
            <Tile label={t.tiles.concurrency} value={shown(count(totals?.maxConcurrency ?? null))} detail={t.maxConcurrent}>
              <SmallChart data={data} kind="area" series={SERIES.concurrency} />
            </Tile>
            <Tile label={t.tiles.coldStarts} value={coldLoading && !cold ? PLACEHOLDER : coldValue(cold)} detail={coldDetail(cold, coldError)}>
              <SmallChart data={coldData} kind="area" series={SERIES.coldStarts} />
            </Tile>
          </div>
          <p className="lambda__note" data-insights-footer>
            {t.metricsFooter} {coldFooter(cold)}
            {cold?.status === 'partial' && <> {t.coldPartial}</>}
          </p>
        </div>
      )}
    </section>
  );
}
