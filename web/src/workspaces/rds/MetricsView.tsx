import { X } from 'lucide-react';
import { formatMoment } from '../../lib/format';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Area, AreaChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { TOOLTIP_ITEM_STYLE, TOOLTIP_STYLE } from '../../charts/tooltipStyle';
import { errorText } from '../../commands/errorText';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { Button, EmptyState, IconButton, Notice, SearchField, Select } from '../../kit';
import { readSetting, writeSetting } from '../../lib/storage';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useStateFor } from '../../lib/useStateFor';
import { rds } from './commands';
import { m } from './messages';
import {
  axisTick,
  CATEGORIES,
  chosenMetrics,
  DEFAULT_METRICS_KEY,
  defaultScope,
  entryOf,
  formatValue,
  hhmm,
  isCluster,
  MetricsCache,
  metricsCacheKey,
  metricsKey,
  noDataReason,
  parseMetricList,
  peakText,
  periodText,
  RANGES,
  recommendedSet,
  requestParts,
  searchCatalogue,
  sourceText,
  timeTick,
  toggleMetric,
  WHOLE_CLUSTER,
  windowFor,
  yDomain,
  type CatalogueEntry,
  type InstanceDetails,
  type MetricSeries,
} from './metricsModel';

// Shared by every metric view of the page.
const cache = new MetricsCache();

interface Loaded {
  series: MetricSeries[];
  periodSeconds: number;
  startMs: number;
  endMs: number;
  at: number;
}

function MetricCard({ entry, points, loading, reason, windowMs, dense }: {
  entry: CatalogueEntry;
  points: { t: number; v: number }[] | null;
  loading: boolean;
  reason: string | null;
  windowMs: number;
  dense: boolean;
}) {
  const last = points && points.length > 0 ? formatValue(entry.unit, points[points.length - 1].v) : '—';
  const peak = points ? peakText(entry, points) : null;
  return (
    <section className="rds-metrics__card" data-metric={entry.name} aria-label={entry.label}>
      <header>
        <span className="rds-metrics__label" title={entry.name}>{entry.label}</span>
        {peak && <span className="rds-metrics__peak">{peak}</span>}
      </header>
      <div className="rds-metrics__value">{last}</div>
      <div className={dense ? 'rds-metrics__chart rds-metrics__chart--dense' : 'rds-metrics__chart'}>
        {points && points.length > 0 ? (
          <ResponsiveContainer width="100%" height="100%">
            <AreaChart data={points} margin={{ top: 4, right: 4, bottom: 0, left: 0 }}>
              {!dense && <XAxis dataKey="t" type="number" scale="time" domain={['dataMin', 'dataMax']} tickFormatter={(t: number) => timeTick(t, windowMs)} fontSize={10} />}
              {!dense && <YAxis domain={yDomain(entry, points)} tickFormatter={(v: number) => axisTick(entry.unit, v)} fontSize={10} width={52} />}
              {dense && <YAxis hide domain={yDomain(entry, points)} />}
              <Tooltip contentStyle={TOOLTIP_STYLE} itemStyle={TOOLTIP_ITEM_STYLE} labelFormatter={(t) => formatMoment(Number(t), 'numericDateTime')} formatter={(v) => [formatValue(entry.unit, Number(v)), entry.label]} />
              <Area dataKey="v" type="monotone" stroke="var(--accent-text, #3b82f6)" fill="var(--accent-bg, #3b82f633)" isAnimationActive={false} />
            </AreaChart>
          </ResponsiveContainer>
        ) : (
          <div className="rds-metrics__empty">{loading ? m.loadingMetric(entry.label) : m.noData + (reason ? ` · ${reason}` : '')}</div>
        )}
      </div>
    </section>
  );
}

function Picker({ names, source, hasDefault, onToggle, onUseDefault, onReset, savedDefault }: {
  names: string[];
  source: 'saved' | 'default' | 'recommended';
  hasDefault: boolean;
  savedDefault: boolean;
  onToggle: (name: string) => void;
  onUseDefault: () => void;
  onReset: () => void;
}) {
  const [search, setSearch] = useState('');
  const found = searchCatalogue(search);
  return (
    <div className="rds-metrics__picker" role="dialog" aria-label={m.metricsMenu(names.length)}>
      <SearchField label={m.metricsSearch} value={search} onChange={setSearch} />
      {found.length === 0 && <div className="list-hint">{m.noMetricMatch(search)}</div>}
      {CATEGORIES.map((category) => {
        const entries = found.filter((c) => c.category === category);
        if (entries.length === 0) return null;
        return (
          <fieldset key={category} className="rds-metrics__group">
            <legend>{category}</legend>
            {entries.map((c) => (
              <label key={c.name} className="rds-metrics__choice">
                <input type="checkbox" checked={names.includes(c.name)} onChange={() => onToggle(c.name)} />
                <span>{c.label}</span>
                {c.scope && <span className="rds-metrics__tag">{m.scopeTags[c.scope]}</span>}
              </label>
            ))}
          </fieldset>
        );
      })}
      <div className="rds-metrics__picker-actions">
        <Button variant="ghost" onClick={onUseDefault}>{savedDefault ? m.savedAsDefault : m.useAsDefault}</Button>
        <Button variant="ghost" disabled={source !== 'saved'} onClick={onReset}>{hasDefault ? m.resetToDefault : m.resetToRecommended}</Button>
      </div>
      <div className="rds-metrics__footer">{m.pickerFooter(sourceText(source), names.length)}</div>
    </div>
  );
}

export default function MetricsView({ profile, region, target, targetKey, details, detailsError, active, variant, onClose }: {
  profile: string;
  region: string;
  target: { identifier: string; kind: string };
  targetKey: string;
  details: InstanceDetails | null;
  detailsError: string | null;
  active: boolean;
  variant: 'full' | 'side';
  onClose?: () => void;
}) {
  const [range, setRange] = useState<string>(variant === 'side' ? '1h' : '3h');
  // The user's scope choice; until one is made, the default of the details.
  const [chosenScope, setScope] = useState<string | null>(null);
  const scope = chosenScope ?? (isCluster(target) ? defaultScope(details) : target.identifier);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [settingsRound, setSettingsRound] = useState(0);
  const [savedDefault, setSavedDefault] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const requests = useLatestRequest();

  useEffect(() => {
    setScope(null);
    setError(null);
    setSavedDefault(false);
  }, [target.identifier]);

  const saved = useMemo(() => parseMetricList(readSetting(metricsKey(targetKey))), [targetKey, settingsRound]);
  const fallback = useMemo(() => parseMetricList(readSetting(DEFAULT_METRICS_KEY)), [settingsRound]);
  const { names, source } = chosenMetrics(saved, fallback, recommendedSet(target, details));
  const namesKey = names.join(',');
  // What was read is shown only for the instance (or the whole cluster) and the metrics it was read
  // for; another time range keeps the last values until the new ones come.
  const [loaded, setLoaded] = useStateFor<Loaded>(JSON.stringify([profile, region, target.identifier, scope, namesKey]));

  const load = useCallback(
    async (force: boolean) => {
      const key = metricsCacheKey(profile, region, target.identifier, scope, range, names);
      const now = Date.now();
      const hit = force ? null : cache.get(key, now);
      if (hit) {
        requests.drop();
        setLoaded(hit);
        setLoading(false);
        setError(null);
        return;
      }
      const { startMs, endMs } = windowFor(range, now);
      if (names.length === 0) {
        setLoaded(null);
        return;
      }
      const latest = requests.begin();
      setLoading(true);
      setError(null);
      try {
        const parts = requestParts(target, scope, names);
        const answers = (await Promise.all(
          parts.map((p) => rds.metrics({ profile, region, startMs, endMs, dimension: p.dimension, identifier: p.identifier, metrics: p.metrics })),
        )) as { series: MetricSeries[]; periodSeconds: number }[];
        const series = answers.flatMap((a) => a.series);
        const value: Loaded = { series, periodSeconds: answers[0]?.periodSeconds ?? 60, startMs, endMs, at: Date.now() };
        cache.put(key, value);
        if (latest()) setLoaded(value);
      } catch (e) {
        if (latest()) setError(errorText(e, m.metricsFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, target.identifier, target.kind, scope, range, namesKey],
  );

  // The automatic refresh forces a load on its interval, skipping a tick while one runs.
  const loadingNow = useRef(false);
  loadingNow.current = loading;
  const [interval, setIntervalValue] = useAutoRefresh('rdsMetrics', () => (loadingNow.current ? undefined : load(true)), active);

  useEffect(() => {
    if (!active) {
      requests.drop();
      setLoading(false);
      return;
    }
    // The recommended set depends on the details: wait for them (or their error) before the first load.
    if (!details && !detailsError) return;
    void load(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, load, details, detailsError]);

  const toggle = (name: string) => {
    writeSetting(metricsKey(targetKey), JSON.stringify(toggleMetric(names, name)));
    setSavedDefault(false);
    setSettingsRound((n) => n + 1);
  };
  const useAsDefault = () => {
    writeSetting(DEFAULT_METRICS_KEY, JSON.stringify(names));
    setSavedDefault(true);
    setSettingsRound((n) => n + 1);
  };
  const reset = () => {
    writeSetting(metricsKey(targetKey), null);
    setSettingsRound((n) => n + 1);
  };

  const scopeOptions = isCluster(target)
    ? [...(details?.instances ?? []).map((i) => ({ value: i.identifier, label: i.identifier, detail: i.role })), { value: WHOLE_CLUSTER, label: m.wholeCluster, detail: m.aggregate }]
    : [];
  const windowMs = loaded ? loaded.endMs - loaded.startMs : 0;
  const dense = variant === 'side';

  return (
    <div className={`rds-metrics rds-metrics--${variant}`} data-view="metrics">
      <div className="rds-metrics__toolbar">
        {scopeOptions.length > 0 && <Select label={m.metricsScope} value={scope} options={scopeOptions} onChange={setScope} />}
        <Select
          label={m.timeRange}
          value={range}
          options={RANGES.map((r) => ({ value: r.value, label: dense ? r.value : r.label }))}
          onChange={setRange}
        />
        <Button variant="secondary" aria-expanded={pickerOpen} onClick={() => setPickerOpen((o) => !o)}>{m.metricsMenu(names.length)}</Button>
        {!dense && loaded && (
          <span className="rds-metrics__period">{m.periods(periodText(loaded.periodSeconds)) + m.updated(hhmm(loaded.at))}</span>
        )}
        <span className="spacer" />
        <RefreshControl label={m.refreshMetrics} onRefresh={() => void load(true)} busy={loading} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshHint} />
        {onClose && <IconButton label={m.closeMetrics} icon={<X size={14} />} onClick={onClose} />}
      </div>
      {pickerOpen && (
        <Picker names={names} source={source} hasDefault={fallback !== null} savedDefault={savedDefault} onToggle={toggle} onUseDefault={useAsDefault} onReset={reset} />
      )}
      {detailsError && <Notice>{m.detailsFailed(detailsError)}</Notice>}
      {error && <Notice>{error}</Notice>}
      {names.length === 0 ? (
        <EmptyState title={m.noMetricsTitle} description={m.noMetricsBody} />
      ) : (
        <div className="rds-metrics__grid">
          {names.map((name) => {
            const entry = entryOf(name);
            if (!entry) return null;
            const series = loaded?.series.find((s) => s.metric === name);
            return (
              <MetricCard
                key={name}
                entry={entry}
                points={series ? series.points : null}
                loading={loading}
                reason={noDataReason(entry, target, details)}
                windowMs={windowMs}
                dense={dense}
              />
            );
          })}
        </div>
      )}
    </div>
  );
}
