import { useEffect, useMemo, useState } from 'react';
import { alarmStateTone, alarmStateWord } from '../../charts/alarmWords';
import { errorText } from '../../commands/errorText';
import { Button, ListHint, ModalDialog, SearchField, SegmentedControl, Select, StatusChip } from '../../kit';
import { readSetting, writeSetting } from '../../lib/storage';
import { alarms as alarmCommands } from '../alarms/commands';
import type { AlarmSummary } from '../alarms/alarmsModel';
import { cloudwatch } from './commands';
import { dimensionText, INCLUDE_INACTIVE_KEY, namespaceCounts, searchMetrics, type ListedMetric } from './cloudwatchModel';
import { addAlarmWidget, addMetricWidget, type MetricView } from './dashboardBody';
import { m } from './messages';

const STATS = ['Average', 'Sum', 'Minimum', 'Maximum', 'SampleCount', 'p50', 'p90', 'p99'];
type Kind = 'metrics' | 'alarms';

export function AddWidgetDialog({ open, profile, region, body, onAdd, onClose }: {
  open: boolean;
  profile: string;
  region: string;
  body: string;
  onAdd: (body: string) => void;
  onClose: () => void;
}) {
  const [kind, setKind] = useState<Kind>('metrics');
  const [inactive, setInactive] = useState(() => readSetting(INCLUDE_INACTIVE_KEY) === '1');
  const [metrics, setMetrics] = useState<{ list: ListedMetric[]; truncated: boolean } | null>(null);
  const [alarmList, setAlarmList] = useState<AlarmSummary[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [namespace, setNamespace] = useState('');
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<Set<number>>(new Set());
  const [title, setTitle] = useState('');
  const [stat, setStat] = useState('Average');
  const [view, setView] = useState<MetricView>('timeSeries');

  const reset = () => {
    setChosen(new Set());
    setSearch('');
    setTitle('');
    setNamespace('');
  };

  useEffect(() => {
    if (!open || kind !== 'metrics' || !profile) return;
    let live = true;
    setMetrics(null);
    setError(null);
    cloudwatch
      .listMetrics(profile, region, metrics?.truncated ? namespace : '', false, inactive)
      .then((r) => {
        if (!live) return;
        const a = r as { metrics: ListedMetric[]; truncated: boolean };
        setMetrics({ list: a.metrics ?? [], truncated: !!a.truncated });
      })
      .catch((e) => live && setError(errorText(e, m.metricsFailed)));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, kind, profile, region, inactive]);

  useEffect(() => {
    if (!open || kind !== 'alarms' || !profile) return;
    let live = true;
    setAlarmList(null);
    setError(null);
    alarmCommands
      .listAlarms(profile, region)
      .then((r) => live && setAlarmList((r as { alarms: AlarmSummary[] }).alarms ?? []))
      .catch((e) => live && setError(errorText(e, m.alarmsFailed)));
    return () => {
      live = false;
    };
  }, [open, kind, profile, region]);

  const shownMetrics = useMemo(() => (metrics ? searchMetrics(metrics.list, namespace, search) : []), [metrics, namespace, search]);
  const shownAlarms = useMemo(() => {
    const terms = search.toLowerCase().split(/\s+/).filter(Boolean);
    return (alarmList ?? []).filter((a) => {
      const hay = `${a.name} ${a.description ?? ''} ${a.composite ? 'composite' : 'metric'}`.toLowerCase();
      return terms.every((t) => hay.includes(t));
    });
  }, [alarmList, search]);

  const close = () => {
    reset();
    setKind('metrics');
    onClose();
  };
  const toggle = (i: number) =>
    setChosen((s) => {
      const next = new Set(s);
      if (next.has(i)) next.delete(i);
      else next.add(i);
      return next;
    });

  const add = () => {
    if (kind === 'metrics') {
      const picked = [...chosen].map((i) => shownMetrics[i]).filter(Boolean);
      if (!picked.length) return;
      onAdd(addMetricWidget(body, { title: title.trim() || picked[0].metricName, view, stacked: false, region, metrics: picked.map((p) => ({ ...p, stat })) }));
    } else {
      const arns = [...chosen].map((i) => shownAlarms[i]?.arn).filter((a): a is string => !!a);
      if (!arns.length) return;
      onAdd(addAlarmWidget(body, { title: title.trim() || 'Alarms', alarmArns: arns }));
    }
    close();
  };

  const namespaces = metrics ? namespaceCounts(metrics.list) : [];
  const placeholderTitle = kind === 'metrics' ? (shownMetrics[[...chosen][0]]?.metricName ?? m.widgetTitle) : 'Alarms';
  let rows;
  if (error) rows = <div className="tone-danger">{error}</div>;
  else if (kind === 'metrics') {
    if (!metrics) rows = <ListHint>{m.listingMetrics}</ListHint>;
    else if (shownMetrics.length === 0) rows = <ListHint>{m.noMetricsMatch}</ListHint>;
    else
      rows = shownMetrics.map((mt, i) => (
        <label key={`${i}|${mt.namespace}|${mt.metricName}`} className="cw-add__row">
          <input type="checkbox" checked={chosen.has(i)} onChange={() => toggle(i)} />
          <span className="cw-add__name">{mt.metricName}{namespace ? '' : ` · ${mt.namespace}`}</span>
          <span className="cw-add__detail mono">{dimensionText(mt.dimensions)}</span>
        </label>
      ));
  } else {
    if (!alarmList) rows = <ListHint>{m.listingAlarms}</ListHint>;
    else if (alarmList.length === 0) rows = <ListHint>{m.noAlarms}</ListHint>;
    else if (shownAlarms.length === 0) rows = <ListHint>{m.noAlarmsMatch}</ListHint>;
    else
      rows = shownAlarms.map((a, i) => (
        <label key={a.name} className="cw-add__row" title={a.arn ? undefined : m.noArn}>
          <input type="checkbox" disabled={!a.arn} checked={chosen.has(i)} onChange={() => toggle(i)} />
          <span className="cw-add__name">{a.name}</span>
          <span className="cw-add__detail">{a.composite ? m.composite : m.metric}</span>
          <StatusChip tone={alarmStateTone(a.state)}>{alarmStateWord(a.state)}</StatusChip>
        </label>
      ));
  }

  return (
    <ModalDialog open={open} title={m.addWidget} onClose={close} className="cw-add">
      <div className="cw-add__body">
        <SegmentedControl label={m.widgetType} value={kind} options={[{ value: 'metrics', label: m.metrics }, { value: 'alarms', label: m.alarms }]} onChange={(k) => { reset(); setKind(k); }} />
        {kind === 'metrics' && (
          <>
            <div className="cw-add__filters">
              <Select label="Namespace" value={namespace} options={[{ value: '', label: m.allNamespaces(metrics?.list.length ?? 0) }, ...namespaces.map(([ns, n]) => ({ value: ns, label: `${ns} (${n})` }))]} onChange={(v) => { setNamespace(v); setChosen(new Set()); }} />
              <SearchField label={m.searchMetrics} placeholder={m.searchMetricsPlaceholder} value={search} onChange={(v) => { setSearch(v); setChosen(new Set()); }} />
            </div>
            <label className="cw-add__check">
              <input
                type="checkbox"
                checked={inactive}
                onChange={(e) => {
                  writeSetting(INCLUDE_INACTIVE_KEY, e.target.checked ? '1' : '0');
                  setInactive(e.target.checked);
                  reset();
                }}
              />
              {m.includeInactive}
            </label>
            <p className="cw-add__hint">
              {(inactive ? m.hintInactive : m.hintActive) + (metrics?.truncated ? m.hintTruncated : '') + (shownMetrics.length >= 300 ? m.hintCapped : '')}
            </p>
          </>
        )}
        {kind === 'alarms' && (
          <>
            <SearchField label={m.searchAlarms} placeholder={m.searchAlarmsPlaceholder} value={search} onChange={(v) => { setSearch(v); setChosen(new Set()); }} />
            <p className="cw-add__hint">{m.alarmsNote}</p>
          </>
        )}
        <div className="cw-add__list" role="group" aria-label={kind === 'metrics' ? m.metrics : m.alarms}>{rows}</div>
        <div className="cw-add__footer">
          <label className="form-field">
            {m.title}
            <input className="input" value={title} placeholder={placeholderTitle} onChange={(e) => setTitle(e.target.value)} />
          </label>
          {kind === 'metrics' && (
            <>
              <Select label={m.statistic} value={stat} options={STATS.map((s) => ({ value: s, label: s }))} onChange={setStat} />
              <SegmentedControl label={m.view} value={view} options={[{ value: 'timeSeries', label: m.line }, { value: 'singleValue', label: m.number }]} onChange={(v) => setView(v as MetricView)} />
            </>
          )}
          <span className="spacer" />
          <Button variant="ghost" onClick={close}>{m.cancel}</Button>
          <Button variant="primary" disabled={chosen.size === 0} onClick={add}>
            {kind === 'metrics' ? m.addMetrics(chosen.size) : m.addAlarms(chosen.size)}
          </Button>
        </div>
      </div>
    </ModalDialog>
  );
}
