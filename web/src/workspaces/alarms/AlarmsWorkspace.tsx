import { Bell, BellOff, BellRing, LayoutGrid, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { alarmStateTone, alarmStateWord } from '../../charts/alarmWords';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { useResourceRoute } from '../../tabs/SplitHost';
import { Button, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, Notice, ResourcePane, ScopeLine, SearchField, Select, StatusChip, VirtualList } from '../../kit';
import { formatInteger, formatTimeOfDay, formatMoment } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { alarms as commands } from './commands';
import {
  actionNames,
  alarmPinOf,
  chartable,
  conditionText,
  filterAlarms,
  firingBanner,
  notifyToggle,
  sinceText,
  stateCounts,
  type AlarmList,
  type AlarmSummary,
  type FiringRow,
  type StateFilter,
} from './alarmsModel';
import { AlarmHistory, AlarmMetric } from './AlarmSections';
import { m } from './messages';
import { readAlarmWatch, toggleMuted, togglePicked, useAlarmWatchSettings, useAlarmWatchStatus, writeAlarmWatch } from '../../background/alarmWatch';
import { useBackgroundSettingsPush } from '../../background/follow';
import { WidgetPinDialog } from '../../background/WidgetPinDialog';
import { readWidgetPins, removePin, useWidgetPinSettings, writeWidgetPins, type NewWidgetPin } from '../../background/widgetPins';
import { useNow } from '../../lib/useNow';
import './alarms.css';
import { visibleLines, visibleText } from '../../lib/visibleText';
import { VisibleText } from '../../lib/VisibleText';

const alarmKey = (a: AlarmSummary) => a.name;
const firingKey = (r: FiringRow) => `${r.profile}|${r.region}|${r.name}`;
const FIRING_ROW = 26;

interface Focus {
  profile: string;
  region?: string;
  name: string;
  nonce?: number;
}

interface Props extends WorkspaceProps {
  focus?: Focus | null;
  onOpenAlarm?: (profile: string, region: string, name: string) => void;
  onOpenSettings?: () => void;
}

export default function AlarmsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, focus, onOpenAlarm, onOpenSettings, profiles }: Props) {
  // Rows can be dragged onto the split view or opened beside with Ctrl/Cmd.
  const route = useResourceRoute();
  const active = useWorkspaceActive();
  const [list, setList] = useState<AlarmList | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [stateFilter, setStateFilter] = useState<StateFilter>('all');
  const [nameFilter, setNameFilter] = useState('');
  const [refresh, setRefresh] = useState(0);
  const [loadedAt, setLoadedAt] = useState<number | null>(null);
  const [proposed, setProposed] = useState<NewWidgetPin | null>(null);
  const [missing, setMissing] = useState<string | null>(null);
  const requests = useLatestRequest();
  const watch = useAlarmWatchSettings();
  const pins = useWidgetPinSettings();
  const statuses = useAlarmWatchStatus();
  const now = useNow();
  useBackgroundSettingsPush(profiles ?? null);
  const scopeKey = `${profile}|${region}`;
  const answeredRegion = list?.region || '';

  const load = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = requests.begin();
      setLoading(true);
      try {
        const answer = (await commands.listAlarms(profile, region, force)) as AlarmList;
        if (!latest()) return;
        setList(answer);
        setError(null);
        setLoadedAt(Date.now());
        if (force) setRefresh((n) => n + 1);
        onContextChange({ resource: m.context, region: answer.region });
      } catch (e) {
        if (latest()) setError(errorText(e, m.listFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, onContextChange],
  );

  useEffect(() => {
    setList(null);
    setSelected(null);
    setError(null);
    setMissing(null);
    onContextChange(null);
    if (profile) void load(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const alarmsList = list?.alarms ?? null;
  const select = useCallback(
    (name: string) => {
      setSelected(name);
      setMissing(null);
      onContextChange({ resource: name, region: answeredRegion });
    },
    [onContextChange, answeredRegion],
  );

  useOpenRequest(open, alarmsList ?? [], (a) => a.name, (a) => select(a.name));

  // A link or notification asking for an alarm of this profile (and region, once resolved).
  const handledFocus = useRef<unknown>(null);
  useEffect(() => {
    if (!focus || handledFocus.current === focus || !alarmsList) return;
    if (focus.profile !== profile || (focus.region && focus.region !== answeredRegion)) return;
    handledFocus.current = focus;
    // A link to an alarm the region does not hold (deleted, renamed, or past the list's bound)
    // says so instead of opening the plain list without a word.
    if (!alarmsList.some((a) => a.name === focus.name)) {
      setMissing(focus.name);
      return;
    }
    setMissing(null);
    setStateFilter('all');
    setNameFilter('');
    select(focus.name);
  }, [focus, profile, answeredRegion, alarmsList, select]);

  const [interval, setIntervalValue] = useAutoRefresh('alarms', () => void load(true), !!profile && active);

  const shown = useMemo(() => filterAlarms(alarmsList ?? [], stateFilter, nameFilter), [alarmsList, stateFilter, nameFilter]);
  const counts = useMemo(() => stateCounts(alarmsList ?? []), [alarmsList]);
  const alarm = alarmsList?.find((a) => a.name === selected) ?? null;
  const banner = useMemo(() => firingBanner(statuses, watch), [statuses, watch]);
  // Mute takes its row out of the list: the focus goes on to the row in its place (the one
  // before it at the end), or to the panel's link when none is left, not to the page.
  const firingBox = useRef<HTMLDivElement>(null);
  const muted = useRef<{ at: number; key: string } | null>(null);
  useLayoutEffect(() => {
    const gone = muted.current;
    const box = firingBox.current;
    if (!gone || !box || banner.rows.some((r) => firingKey(r) === gone.key)) return;
    muted.current = null;
    const row = box.querySelector<HTMLElement>(`.alarms__firing-row[data-index="${Math.min(gone.at, banner.rows.length - 1)}"]`);
    (row ?? box.querySelector<HTMLElement>('.alarms__firing-head button'))?.focus();
  });

  const firing =
    statuses.length > 0 ? (
      <div className="alarms__firing" aria-label={m.firingTitle} ref={firingBox}>
        <div className="alarms__firing-head">
          <strong title={m.firingTip}>{m.firingTitle}</strong>
          <span className="spacer" />
          <button type="button" className="link" onClick={onOpenSettings}>{m.watched(statuses.length)}</button>
        </div>
        {banner.rows.length === 0 ? (
          banner.anyChecked && <div className="alarms__firing-none">{m.nothingFiring(sinceText(banner.lastChecked, now))}</div>
        ) : (
          <VirtualList
            items={banner.rows}
            itemKey={firingKey}
            label={m.firingList}
            role="list"
            rowHeight={FIRING_ROW}
            fixedHeight
            className="alarms__firing-list"
            itemClassName="alarms__firing-row"
            onOpen={(r) => onOpenAlarm?.(r.profile, r.region, r.name)}
            renderItem={(r) => (
              <>
                {/* The row opens the alarm; the button gives it a name to click and to read. */}
                <button type="button" className="alarms__firing-open" title={visibleLines(r.reason)} tabIndex={-1}>
                  <BellRing size={12} className="tone-danger" aria-hidden />
                  <span className="alarms__firing-name">{visibleText(r.name)}</span>
                  <span className="alarms__firing-scope">{`${r.profile} · ${r.region}`}</span>
                </button>
                {watch.mode === 'all' && (
                  <IconButton
                    label={m.mute(visibleText(r.name))}
                    icon={<BellOff size={12} />}
                    onClick={(e) => {
                      e.preventDefault();
                      muted.current = { at: banner.rows.indexOf(r), key: firingKey(r) };
                      writeAlarmWatch(toggleMuted(readAlarmWatch(), r));
                    }}
                  />
                )}
              </>
            )}
          />
        )}
        {banner.failedText && <div className="alarms__firing-failed tone-warning" title={banner.failedTooltip}>{banner.failedText}</div>}
      </div>
    ) : null;

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (error) listBody = <div style={{ padding: 10 }}><Notice>{error}</Notice></div>;
  else if (!alarmsList) listBody = <LoadingLine label={m.loading} />;
  else if (alarmsList.length === 0) listBody = <EmptyState title={m.none} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={alarmKey}
        label={m.paneLabel}
        rowHeight={28}
        fixedHeight
        selected={selected}
        onOpen={(a) => select(a.name)}
        itemClassName="alarms__item"
        footer={list?.truncated ? <ListHint>{m.truncated(formatInteger(alarmsList.length))}</ListHint> : undefined}
        itemProps={(a) => ({ 'data-alarm': a.name, ...route(a.name) })}
        renderItem={(a) => (
          <>
            <Bell size={13} aria-hidden className={a.state === 'ALARM' ? 'tone-danger' : 'tone-muted'} />
            <span className="alarms__item-name"><VisibleText text={a.name} /></span>
            {a.composite && <StatusChip>{m.composite}</StatusChip>}
            {a.state !== 'OK' && <StatusChip tone={alarmStateTone(a.state)}>{alarmStateWord(a.state)}</StatusChip>}
          </>
        )}
      />
    );

  let main;
  if (!alarm && missing !== null) {
    main = <EmptyState title={m.missingTitle} description={m.missing(visibleText(missing), profile, answeredRegion)} />;
  } else if (!alarm) {
    main = <EmptyState title={m.emptyTitle} description={m.emptyBody + (statuses.length === 0 ? m.emptyWatchHint : '')} />;
  } else {
    const ref = { profile, region: answeredRegion, name: alarm.name };
    const toggle = notifyToggle(watch, ref);
    const pin = alarmPinOf(pins.pins, ref);
    const notifyButton =
      toggle.kind === 'mute' ? (
        <Button pressed={!toggle.muted} title={toggle.muted ? m.mutedTip : m.notifyingTip} onClick={() => writeAlarmWatch(toggleMuted(readAlarmWatch(), ref))}>
          {toggle.muted ? <BellOff size={13} aria-hidden /> : <BellRing size={13} aria-hidden />} {toggle.muted ? m.muted : m.notifying}
        </Button>
      ) : toggle.kind === 'unwatched' ? (
        <Button title={m.unwatchedTip} onClick={onOpenSettings}>{m.unwatched}</Button>
      ) : (
        <Button pressed={toggle.picked} title={toggle.picked ? m.pickedTip : m.notifyMeTip} onClick={() => writeAlarmWatch(togglePicked(readAlarmWatch(), ref))}>
          <Bell size={13} aria-hidden /> {toggle.picked ? m.notifying : m.notifyMe}
        </Button>
      );
    const dims = alarm.dimensions.map((d) => `${d.name}=${d.value}`).join(', ');
    main = (
      <div className="alarms__detail" data-detail={alarm.name}>
        <div className="alarms__head">
          <CopyTitle value={alarm.name} copies={alarm.arn ? [{ label: m.arn, value: alarm.arn }] : []} />
          {alarm.composite && <StatusChip>{m.composite}</StatusChip>}
          <span className="spacer" />
          {loadedAt && <span className="alarms__updated">{m.updated(formatTimeOfDay(loadedAt))}</span>}
          {notifyButton}
          <IconButton
            label={pin ? m.onWidget : m.addToWidget}
            pressed={!!pin}
            disabled={!answeredRegion}
            icon={<LayoutGrid size={14} />}
            onClick={() => (pin ? writeWidgetPins(removePin(readWidgetPins(), pin.id)) : setProposed({ kind: 'alarm', profile, region: answeredRegion, alarmName: alarm.name }))}
          />
          <RefreshControl label={m.refreshAlarm} onRefresh={() => void load(true)} busy={loading} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshHint} />
        </div>
        <MetricStrip
          items={[
            { label: m.state, value: alarmStateWord(alarm.state), tone: alarmStateTone(alarm.state) },
            { label: m.since, value: sinceText(alarm.updatedMs, now), title: alarm.updatedMs ? formatMoment(alarm.updatedMs, 'numericDateTime') : undefined },
            { label: m.condition, value: conditionText(alarm), mono: true },
            alarm.actionsEnabled ? { label: m.actions, value: m.onAlarm(alarm.alarmActions.length) } : { label: m.actions, value: m.disabled, tone: 'warning' },
          ]}
        />
        {alarm.reason && <p className="alarms__reason"><VisibleText text={alarm.reason} lines /></p>}
        {chartable(alarm) && <AlarmMetric key={alarm.name} profile={profile} region={answeredRegion} alarm={alarm} refresh={refresh} />}
        {alarm.composite && (
          <section className="alarms__section">
            <h3>{m.rule}</h3>
            <pre className="mono alarms__rule">{visibleLines(alarm.rule ?? '')}</pre>
          </section>
        )}
        {alarm.metricMath && <ListHint>{m.mathNote}</ListHint>}
        <dl className="alarms__details">
          {dims && <div><dt>{m.dimensions}</dt><dd className="mono">{visibleText(dims)}</dd></div>}
          {alarm.description && <div><dt>{m.description}</dt><dd className="alarms__description"><VisibleText text={alarm.description} lines /></dd></div>}
          {alarm.alarmActions.length > 0 && <div><dt>{m.alarmActions}</dt><dd title={alarm.alarmActions.join('\n')}>{actionNames(alarm.alarmActions)}</dd></div>}
          {alarm.arn && <div><dt>{m.arn}</dt><dd className="mono">{alarm.arn}</dd></div>}
        </dl>
        <AlarmHistory profile={profile} region={answeredRegion} name={alarm.name} refresh={refresh} />
      </div>
    );
  }

  const stateOptions = (['all', 'ALARM', 'INSUFFICIENT_DATA', 'OK'] as const).map((s) => ({ value: s, label: m.stateOption(s === 'all' ? m.all : alarmStateWord(s), counts[s]) }));
  return (
    <div className="workspace alarms" data-workspace="alarms">
      <SplitPane
        leftCollapsed={leftCollapsed && !!alarm}
        leftPaneId="alarms-list"
        left={
          <div className="alarms__list">
            <ResourcePane
              title={m.paneTitle}
              label={m.paneLabel}
              actions={<IconButton label={m.refreshAlarms} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void load(true)} disabled={!profile} />}
              banner={firing}
              search={
                alarmsList && alarmsList.length > 0 ? (
                  <div className="alarms__filters">
                    <SearchField label={m.filter} value={nameFilter} onChange={setNameFilter} />
                    <Select label={m.stateLabel} value={stateFilter} options={stateOptions} onChange={(v) => setStateFilter(v as StateFilter)} />
                  </div>
                ) : undefined
              }
              scope={profile ? <ScopeLine profile={profile} region={answeredRegion || region} count={alarmsList?.length} more={list?.truncated} /> : undefined}
            >
              {listBody}
            </ResourcePane>
          </div>
        }
      >
        <div className="alarms__main">{main}</div>
      </SplitPane>
      <WidgetPinDialog pin={proposed} onClose={() => setProposed(null)} />
    </div>
  );
}
