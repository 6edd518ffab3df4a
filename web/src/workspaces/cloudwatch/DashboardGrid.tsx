import { LayoutGrid, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { alarmStateTone, alarmStateWord } from '../../charts/alarmWords';
import { MetricChart, MetricLegend, readChartTheme, type ChartSeries } from '../../charts/MetricChart';
import { errorText } from '../../commands/errorText';
import { DropdownMenu, EmptyState, IconButton, MenuItem, MenuLabel, StatusChip } from '../../kit';
import { formatMetricNumber } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useStateFor } from '../../lib/useStateFor';
import { useThemeValue } from '../../theme/themeStore';
import { alarms as alarmCommands } from '../alarms/commands';
import { pinLabel, readWidgetPins, removePin, samePinTarget, useWidgetPinSettings, writeWidgetPins, type NewWidgetPin } from '../../background/widgetPins';
import { GRID_COLUMNS, GRID_ROW_PX, type DashboardWidget } from './dashboardBody';
import { alarmOfArn, markdownLines } from './widgetText';
import { cloudwatch } from './commands';
import { latestValue, pinTargets, type PinTarget } from './cloudwatchModel';
import { m } from './messages';

type MetricWidget = Extract<DashboardWidget, { kind: 'metric' }>;
type AlarmWidget = Extract<DashboardWidget, { kind: 'alarm' }>;

interface SeriesAnswer extends ChartSeries {
  message?: string | null;
}

/** True once the element has come within 200 pixels of the visible area. */
function useSeen<T extends Element>(): [React.RefObject<T | null>, boolean] {
  const ref = useRef<T>(null);
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    if (seen || !ref.current) return;
    if (typeof IntersectionObserver === 'undefined') {
      setSeen(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setSeen(true), { rootMargin: '200px' });
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [seen]);
  return [ref, seen];
}

function asPin(t: PinTarget): NewWidgetPin {
  return { kind: 'metric', profile: t.profile, region: t.region, namespace: t.namespace, metricName: t.metricName, dimensions: t.dimensions, stat: t.stat, period: t.period };
}

function PinMenu({ targets, onPin }: { targets: PinTarget[]; onPin: (pin: NewWidgetPin) => void }) {
  const settings = useWidgetPinSettings();
  if (targets.length === 0) return null;
  const rows = targets.map((t) => ({ t, pin: settings.pins.find((p) => samePinTarget(p, asPin(t))) }));
  const pinned = rows.some((r) => r.pin);
  return (
    <DropdownMenu label={pinned ? m.onAWidget : m.addToWidget} align="end" trigger={<IconButton label={pinned ? m.onAWidget : m.addToWidget} pressed={pinned} icon={<LayoutGrid size={13} />} />}>
      <MenuLabel>{m.pinMenuHeading}</MenuLabel>
      {rows.map(({ t, pin }, i) =>
        pin ? (
          <MenuItem key={i} onSelect={() => writeWidgetPins(removePin(readWidgetPins(), pin.id))}>{m.removeFromWidgets(pinLabel(pin))}</MenuItem>
        ) : (
          <MenuItem key={i} onSelect={() => onPin(asPin(t))}>{targets.length === 1 ? m.addOneToWidget : m.addLabelToWidget(t.label)}</MenuItem>
        ),
      )}
    </DropdownMenu>
  );
}

function MetricBody({ widget, profile, region, start, end, onPin }: { widget: MetricWidget; profile: string; region: string; start: number; end: number; onPin: (pin: NewWidgetPin) => void }) {
  const [ref, seen] = useSeen<HTMLDivElement>();
  const requests = useLatestRequest();
  const widgetRegion = widget.region || region;
  const key = JSON.stringify(widget.queries);
  // What was read is shown only for the queries, account and region it was read for: a widget in
  // the same place of the next dashboard opened shows its own, not this one's, while it is read.
  // A new time range keeps the last values until the new ones come.
  const readFor = JSON.stringify([profile, widgetRegion, key]);
  const [series, setSeries] = useStateFor<SeriesAnswer[]>(readFor);
  const [error, setError] = useStateFor<string>(readFor);
  useEffect(() => {
    if (!seen || !profile || widget.queries.length === 0) return;
    const latest = requests.begin();
    setError(null);
    const queries = widget.queries.map(({ color: _c, yAxis: _y, ...q }) => q);
    cloudwatch
      .getMetricData(profile, widgetRegion, start, end, queries)
      .then((r) => {
        if (!latest()) return;
        const list = ((r as { series?: SeriesAnswer[] }).series ?? []).map((s) => ({ id: s.id, label: s.label, points: s.points, message: s.message }));
        setSeries(list);
      })
      .catch((e) => latest() && setError(errorText(e, m.widgetFailed)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [seen, profile, widgetRegion, key, start, end]);
  const theme = useThemeValue(readChartTheme);
  // A query's own colour, else the theme's colour for its position.
  const colors = (series ?? []).map((s, i) => widget.queries.find((q) => q.id === s.id)?.color || theme.palette[i % theme.palette.length]);
  const warnings = (series ?? []).filter((s) => s.message).map((s) => `${s.label}: ${s.message}`);
  let content;
  if (widget.queries.length === 0) content = <div className="cw-widget__hint">{m.noQueries}</div>;
  else if (error) content = <div className="cw-widget__hint tone-danger">{error}</div>;
  else if (!series) content = <div className="cw-widget__hint">{m.loadingMetrics}</div>;
  else if (widget.view === 'timeSeries')
    content = (
      <>
        <div className="cw-widget__chart">
          <MetricChart series={series} start={start} end={end} stacked={widget.stacked} annotations={widget.annotations} colors={colors} yMin={widget.yMin} yMax={widget.yMax} />
        </div>
        <MetricLegend series={series} colors={colors} />
        {warnings.length > 0 && <div className="cw-widget__warning tone-warning" title={warnings.join('\n')}>{warnings[0]}</div>}
      </>
    );
  else
    content = (
      <div className="cw-widget__values">
        {series.map((s) => {
          const v = latestValue(s.points);
          return (
            <div key={s.id} className="cw-widget__value">
              <span className="cw-widget__value-label">{s.label}</span>
              <span className="cw-widget__value-number">{v === null ? '—' : formatMetricNumber(v)}</span>
            </div>
          );
        })}
      </div>
    );
  return (
    <div ref={ref} className="cw-widget__metric" data-pins={pinTargets(widget, profile, widgetRegion).length}>
      {content}
      <span className="cw-widget__pin">
        <PinMenu targets={pinTargets(widget, profile, widgetRegion)} onPin={onPin} />
      </span>
    </div>
  );
}

function AlarmBody({ widget, profile, onOpenAlarm }: { widget: AlarmWidget; profile: string; onOpenAlarm?: (profile: string, region: string, name: string) => void }) {
  const [states, setStates] = useState<Record<string, string>>({});
  const key = widget.alarmArns.join('\n');
  useEffect(() => {
    if (!profile) return;
    let live = true;
    const regions = [...new Set(widget.alarmArns.map((a) => alarmOfArn(a).region))];
    for (const r of regions) {
      alarmCommands
        .listAlarms(profile, r)
        .then((answer) => {
          if (!live) return;
          const list = (answer as { alarms?: { name: string; state: string }[] }).alarms ?? [];
          setStates((s) => ({ ...s, ...Object.fromEntries(list.map((a) => [`${r}|${a.name}`, a.state])) }));
        })
        .catch(() => undefined);
    }
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, key]);
  return (
    <ul className="cw-widget__alarms">
      {widget.alarmArns.map((arn) => {
        const { region, name } = alarmOfArn(arn);
        const state = states[`${region}|${name}`];
        return (
          <li key={arn}>
            <button type="button" className="cw-widget__alarm" onClick={() => onOpenAlarm?.(profile, region, name)} data-alarm={name}>
              <StatusChip tone={state ? alarmStateTone(state) : 'neutral'}>{state ? alarmStateWord(state) : '…'}</StatusChip>
              <span>{name}</span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export function DashboardGrid({ widgets, profile, region, start, end, editable, onRemove, onOpenAlarm, onPin }: {
  widgets: readonly DashboardWidget[];
  profile: string;
  region: string;
  start: number;
  end: number;
  editable: boolean;
  onRemove: (index: number) => void;
  onOpenAlarm?: (profile: string, region: string, name: string) => void;
  onPin: (pin: NewWidgetPin) => void;
}) {
  if (widgets.length === 0) return <EmptyState title={m.noWidgets} description={editable ? m.noWidgetsEditable : m.noWidgetsReadOnly} />;
  return (
    <div className="cw-grid" style={{ gridTemplateColumns: `repeat(${GRID_COLUMNS}, minmax(0, 1fr))`, gridAutoRows: `${GRID_ROW_PX}px` }}>
      {widgets.map((w) => (
        <section
          key={`${w.index}-${w.kind}`}
          className={`cw-widget cw-widget--${w.kind}`}
          data-widget={w.kind}
          style={{ gridColumn: `${w.x + 1} / span ${Math.min(w.width, GRID_COLUMNS - Math.min(w.x, GRID_COLUMNS - 1))}`, gridRow: `${w.y + 1} / span ${w.height}` }}
        >
          <header className="cw-widget__head">
            {w.kind !== 'text' && <h4 className="cw-widget__title">{w.title}</h4>}
            <span className="spacer" />
            {editable && <IconButton label={m.removeWidget} icon={<X size={13} />} onClick={() => onRemove(w.index)} />}
          </header>
          <div className="cw-widget__body">
            {w.kind === 'metric' && <MetricBody widget={w} profile={profile} region={region} start={start} end={end} onPin={onPin} />}
            {w.kind === 'alarm' && <AlarmBody widget={w} profile={profile} onOpenAlarm={onOpenAlarm} />}
            {w.kind === 'text' && (
              <div className="cw-widget__text">
                {markdownLines(w.markdown).map((l, i) => (l.heading ? <strong key={i}>{l.text}</strong> : <p key={i}>{l.text}</p>))}
              </div>
            )}
            {w.kind === 'other' && <div className="cw-widget__hint">{w.type === 'log' ? m.logWidget : m.otherWidget(w.type)}</div>}
          </div>
        </section>
      ))}
    </div>
  );
}
