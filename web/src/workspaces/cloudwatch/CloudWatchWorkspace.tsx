import { Copy, Download, FilePlus, LayoutDashboard, Plus, RefreshCw, Star, Trash2, Upload } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { FavouriteDialog, FavouritesList } from '../../components/Favourites';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { useResourceRoute } from '../../tabs/SplitHost';
import { Button, EmptyState, IconButton, ListHint, LoadingLine, ModalDialog, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl, StatusChip, VirtualList } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import { formatTimeOfDay, formatMoment } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useBackgroundSettingsPush } from '../../background/follow';
import { WidgetPinDialog } from '../../background/WidgetPinDialog';
import { pinLabel, readWidgetPins, useWidgetPinSettings, type NewWidgetPin } from '../../background/widgetPins';
import { cloudwatch } from './commands';
import {
  favouriteMatches,
  newDashboardId,
  rangeChoices,
  readFavourites,
  readLocalDashboards,
  uniqueName,
  writeFavourites,
  writeLocalDashboards,
  type DashboardEntry,
  type DashboardFavourite,
  type LocalDashboard,
} from './cloudwatchModel';
import { dashboardFileName, exportDashboardFile, importDashboardFile, parseDashboard, pinBody, removeWidget } from './dashboardBody';
import { DashboardGrid } from './DashboardGrid';
import { AddWidgetDialog } from './AddWidgetDialog';
import { m } from './messages';
import './cloudwatch.css';

const awsKey = (d: DashboardEntry) => d.name;
const localKey = (d: LocalDashboard) => d.id;

type Opened = { kind: 'aws'; name: string; body: string | null; error?: string } | { kind: 'local'; id: string } | { kind: 'pin'; id: string; name: string; body: string; copy: string };

interface Focus {
  profile: string;
  region: string;
  name: string;
  localId?: string;
  nonce: number;
}

interface Props extends WorkspaceProps {
  focus?: Focus | null;
  pinFocus?: { pin: string; nonce: number } | null;
  onOpenAlarm?: (profile: string, region: string, name: string) => void;
}

function NameDialog({ open, title, initial, profile, region, onCreate, onClose }: { open: boolean; title: string; initial: string; profile: string; region: string; onCreate: (name: string) => void; onClose: () => void }) {
  const [name, setName] = useState(initial);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) setName(initial);
  }, [open, initial]);
  const create = () => {
    if (!name.trim()) return;
    onCreate(name.trim());
    onClose();
  };
  return (
    <ModalDialog open={open} title={title} onClose={onClose} initialFocusRef={ref} onEnter={create}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        <label className="form-field">
          {m.name}
          <input ref={ref} className="input" placeholder={m.namePlaceholder} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <p style={{ margin: 0, fontSize: 'var(--text-xs)', color: 'var(--text-secondary)' }}>{m.savedNote(profile, region)}</p>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
          <Button variant="ghost" onClick={onClose}>{m.cancel}</Button>
          <Button variant="primary" disabled={!name.trim()} onClick={create}>{m.create}</Button>
        </div>
      </div>
    </ModalDialog>
  );
}

export default function CloudWatchWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, focus: frameFocus, pinFocus, onOpenAlarm, profiles, onSwitchScope }: Props) {
  // Rows can be dragged onto the split view or opened beside with Ctrl/Cmd.
  const route = useResourceRoute();
  const active = useWorkspaceActive();
  const [list, setList] = useState<{ region: string; dashboards: DashboardEntry[] } | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [locals, setLocals] = useState<LocalDashboard[]>(() => readLocalDashboards());
  const [filter, setFilter] = useState('');
  const [opened, setOpened] = useState<Opened | null>(null);
  const [rangeValue, setRangeValue] = useState('3h');
  const [savedRange, setSavedRange] = useState<number | undefined>(undefined);
  const [end, setEnd] = useState(() => Date.now());
  const [refreshedAt, setRefreshedAt] = useState<number | null>(null);
  const [banner, setBanner] = useState<{ tone: 'error' | 'info'; text: string } | null>(null);
  const [naming, setNaming] = useState<{ title: string; initial: string; body: string } | null>(null);
  const [adding, setAdding] = useState(false);
  const [copied, setCopied] = useState(false);
  const [proposed, setProposed] = useState<NewWidgetPin | null>(null);
  const [favourites, setFavourites] = useState<DashboardFavourite[]>(() => readFavourites());
  const [starring, setStarring] = useState<{ renaming?: DashboardFavourite } | null>(null);
  // A favourite chosen here: handled like a focus request from the frame.
  const [ownFocus, setOwnFocus] = useState<Focus | null>(null);
  const focus = ownFocus && (!frameFocus || ownFocus.nonce > frameFocus.nonce) ? ownFocus : frameFocus;
  const listRequests = useLatestRequest();
  const openRequests = useLatestRequest();
  useBackgroundSettingsPush(profiles ?? null);
  const answeredRegion = list?.region || region;
  const scopeKey = `${profile}|${region}`;

  const saveFavourites = (next: DashboardFavourite[]) => {
    setFavourites(next);
    writeFavourites(next);
  };

  const saveLocals = (next: LocalDashboard[]) => {
    setLocals(next);
    writeLocalDashboards(next);
  };

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listRequests.begin();
      setLoading(true);
      try {
        const answer = (await cloudwatch.listDashboards(profile, region, force)) as { region: string; dashboards: DashboardEntry[] };
        if (!latest()) return;
        setList(answer);
        setListError(null);
        onContextChange({ resource: m.context, region: answer.region });
      } catch (e) {
        if (latest()) setListError(errorText(e, m.listFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, onContextChange],
  );

  useEffect(() => {
    setList(null);
    setListError(null);
    setOpened(null);
    setBanner(null);
    onContextChange(null);
    if (profile) void loadList(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const adoptBody = (body: string) => {
    const parsed = parseDashboard(body);
    setSavedRange(parsed.relativeMs);
    if (parsed.relativeMs !== undefined) setRangeValue(rangeChoices(parsed.relativeMs).find((c) => c.ms === parsed.relativeMs)!.value);
  };

  const openAws = useCallback(
    async (name: string) => {
      const latest = openRequests.begin();
      setOpened({ kind: 'aws', name, body: null });
      setBanner(null);
      setEnd(Date.now());
      onContextChange({ resource: name, region: answeredRegion });
      try {
        const d = (await cloudwatch.getDashboard(profile, answeredRegion, name)) as { name: string; body: string };
        if (!latest()) return;
        adoptBody(d.body);
        setOpened({ kind: 'aws', name, body: d.body });
      } catch (e) {
        if (latest()) setOpened({ kind: 'aws', name, body: null, error: errorText(e, m.readFailed) });
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, answeredRegion, onContextChange],
  );

  const openLocal = (d: LocalDashboard) => {
    openRequests.drop();
    setOpened({ kind: 'local', id: d.id });
    setBanner(null);
    setEnd(Date.now());
    adoptBody(d.body);
    onContextChange({ resource: d.name, region: d.region });
  };

  const mine = useMemo(() => locals.filter((d) => d.profile === profile), [locals, profile]);
  const needle = filter.trim().toLowerCase();
  const shownMine = useMemo(() => mine.filter((d) => d.name.toLowerCase().includes(needle)), [mine, needle]);
  const shownAws = useMemo(() => (list?.dashboards ?? []).filter((d) => d.name.toLowerCase().includes(needle)), [list, needle]);

  const openItems = useMemo(() => [...mine.map((d) => ({ id: `local:${d.id}`, d })), ...(list?.dashboards ?? []).map((d) => ({ id: `dashboard:${d.name}`, d }))], [mine, list]);
  useOpenRequest(open, openItems, (i) => i.id, (i) => ('id' in i.d ? openLocal(i.d as LocalDashboard) : void openAws(i.d.name)));

  const handledFocus = useRef<number | null>(null);
  useEffect(() => {
    if (!focus || handledFocus.current === focus.nonce || focus.profile !== profile || (focus.region && focus.region !== answeredRegion)) return;
    if (focus.localId) {
      handledFocus.current = focus.nonce;
      const d = mine.find((x) => x.id === focus.localId);
      if (d) openLocal(d);
      else setBanner({ tone: 'error', text: `“${focus.name}” is no longer among my dashboards in ${profile}. It may have been deleted; remove the favourite.` });
      return;
    }
    if (listError) {
      handledFocus.current = focus.nonce;
      setBanner({ tone: 'error', text: `Could not open “${focus.name}” in ${profile} · ${answeredRegion}: ${listError}` });
      return;
    }
    if (!list) return;
    handledFocus.current = focus.nonce;
    if (list.dashboards.some((d) => d.name === focus.name)) void openAws(focus.name);
    else setBanner({ tone: 'error', text: `“${focus.name}” is not among the dashboards in ${profile} · ${answeredRegion}. It may have been deleted or renamed in AWS; remove the favourite or pin it again.` });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focus, profile, answeredRegion, list, listError, mine]);

  // A widget link asking for a pinned metric: shown as a one-chart dashboard.
  const handledPin = useRef<number | null>(null);
  useEffect(() => {
    if (!pinFocus || handledPin.current === pinFocus.nonce) return;
    const pin = readWidgetPins().pins.find((p) => p.id === pinFocus.pin && p.kind === 'metric');
    if (!pin || pin.kind !== 'metric') {
      handledPin.current = pinFocus.nonce;
      setBanner({ tone: 'error', text: m.pinGone });
      return;
    }
    if (profiles && !profiles.includes(pin.profile)) {
      handledPin.current = pinFocus.nonce;
      setBanner({ tone: 'error', text: m.pinProfileMissing(pin.profile, pinLabel(pin)) });
      return;
    }
    if (pin.profile !== profile || pin.region !== answeredRegion) return;
    handledPin.current = pinFocus.nonce;
    const label = pinLabel(pin);
    const copy = [pin.namespace, pin.metricName, ...pin.dimensions.map((d) => `${d.name}=${d.value}`)].join(' ');
    openRequests.drop();
    setOpened({ kind: 'pin', id: pin.id, name: label, body: pinBody(pin, label), copy });
    setBanner(null);
    setSavedRange(undefined);
    setEnd(Date.now());
    onContextChange({ resource: label, region: pin.region });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pinFocus, profile, answeredRegion, profiles]);

  // An open pin that was removed (in Settings → Widgets, or by a widget) says so in place of its chart.
  const pinSettings = useWidgetPinSettings();
  const pinRemoved = opened?.kind === 'pin' && !pinSettings.pins.some((p) => p.id === opened.id);
  const local = opened?.kind === 'local' ? (locals.find((d) => d.id === opened.id) ?? null) : null;
  const body = opened?.kind === 'aws' || opened?.kind === 'pin' ? opened.body : local?.body ?? null;
  const title = opened?.kind === 'aws' || opened?.kind === 'pin' ? opened.name : local?.name ?? '';
  const bodyRegion = local?.region ?? answeredRegion;
  const parsed = useMemo(() => (body === null ? null : parseDashboard(body)), [body]);
  const openedRef = opened && opened.kind !== 'pin' ? { profile, region: bodyRegion, name: title, ...(local ? { localId: local.id } : {}) } : null;
  const openedFavourite = openedRef ? favourites.find((f) => favouriteMatches(f, openedRef)) : undefined;

  const chooseFavourite = (id: string) => {
    const f = favourites.find((x) => x.id === id);
    if (!f) return;
    if (profiles && !profiles.includes(f.profile)) {
      setBanner({ tone: 'error', text: m.favouriteProfileMissing(f.profile, f.label ?? f.dashboardName) });
      return;
    }
    if (f.profile !== profile || f.region !== answeredRegion) onSwitchScope?.(f.profile, f.region);
    setOwnFocus({ profile: f.profile, region: f.region, name: f.dashboardName, ...(f.localId ? { localId: f.localId } : {}), nonce: Date.now() });
  };
  const favouriteRows = favourites.map((f) => ({
    id: f.id,
    icon: f.localId ? <FilePlus size={13} aria-hidden /> : <LayoutDashboard size={13} aria-hidden />,
    identifier: f.dashboardName,
    label: f.label,
    kind: 'Dashboard',
    details: [`profile ${f.profile}`, f.region, ...(f.localId ? ['on this machine'] : [])],
    current: !!openedFavourite && openedFavourite.id === f.id,
    elsewhere: f.profile !== profile || f.region !== answeredRegion,
  }));
  const choices = rangeChoices(savedRange);
  const range = choices.find((c) => c.value === rangeValue) ?? choices[1];

  const refreshWidgets = useCallback(() => {
    const now = Date.now();
    setEnd(now);
    setRefreshedAt(now);
  }, []);
  const [interval, setIntervalValue] = useAutoRefresh('cloudwatch', refreshWidgets, body !== null && active);

  const replaceLocalBody = (next: string) => {
    if (!local) return;
    saveLocals(locals.map((d) => (d.id === local.id ? { ...d, body: next, updatedMs: Date.now(), ...(d.source ? { source: { ...d.source, edited: true } } : {}) } : d)));
  };

  const createLocal = (name: string, withBody: string) => {
    const now = Date.now();
    const d: LocalDashboard = { id: newDashboardId(now), name, body: withBody, updatedMs: now, profile, region: answeredRegion };
    saveLocals([...locals, d]);
    openLocal(d);
  };

  const deleteLocal = () => {
    if (!local) return;
    if (local.source) invoke('forget_import_source', { sourceId: local.source.id }).catch(() => undefined);
    saveLocals(locals.filter((d) => d.id !== local.id));
    saveFavourites(favourites.filter((f) => f.localId !== local.id));
    setOpened(null);
  };

  const [confirmResync, setConfirmResync] = useState<{ id: string; fileName: string; body: string; region: string } | null>(null);

  const applyResync = (id: string, fileName: string, next: string, nextRegion: string) => {
    const now = Date.now();
    saveLocals(locals.map((d) => (d.id === id && d.source ? { ...d, body: next, region: nextRegion, updatedMs: now, source: { id: d.source.id, fileName, syncedMs: now } } : d)));
    setBanner({ tone: 'info', text: m.synced(fileName) });
    adoptBody(next);
    refreshWidgets();
  };

  const resync = async () => {
    if (!local?.source) return;
    const { id, source } = local;
    try {
      const answer = await invoke<{ fileName: string; contents: string } | null>('reread_import_source', { sourceId: source.id });
      if (!answer) {
        setBanner({ tone: 'error', text: m.resyncGone(source.fileName) });
        return;
      }
      const result = importDashboardFile(answer.contents, answer.fileName, local.region);
      if (!result.ok) {
        setBanner({ tone: 'error', text: m.resyncUnreadable(source.fileName, result.error) });
        return;
      }
      if (parseDashboard(result.body).widgets.length === 0 && parseDashboard(local.body).widgets.length > 0) {
        setBanner({ tone: 'error', text: m.resyncEmpty(source.fileName) });
        return;
      }
      if (source.edited) setConfirmResync({ id, fileName: answer.fileName, body: result.body, region: result.region });
      else applyResync(id, answer.fileName, result.body, result.region);
    } catch (e) {
      setBanner({ tone: 'error', text: `${m.resyncFailed(source.fileName)} ${errorText(e, '')}`.trim() });
    }
  };

  const exportOpened = async () => {
    if (body === null) return;
    try {
      const saved = await invoke<string | null>('export_text_file', { fileName: dashboardFileName(title), contents: exportDashboardFile({ name: title, region: bodyRegion, body }), extension: 'json' });
      if (saved) setBanner({ tone: 'info', text: m.exported(String(saved).split('/').pop() ?? String(saved)) });
    } catch (e) {
      setBanner({ tone: 'error', text: errorText(e, m.exportFailed) });
    }
  };

  const importFiles = async () => {
    let files: { fileName: string; contents: string; error?: string; sourceId?: string }[];
    try {
      files = (await invoke('import_text_file', { extension: 'json', remember: true })) as typeof files;
    } catch (e) {
      setBanner({ tone: 'error', text: errorText(e, m.importReadFailed) });
      return;
    }
    if (!Array.isArray(files) || files.length === 0) return;
    const now = Date.now();
    const taken = mine.map((d) => d.name);
    const added: LocalDashboard[] = [];
    const problems: string[] = [];
    const warnings: string[] = [];
    files.forEach((f, i) => {
      const result = f.error ? { ok: false as const, error: f.error } : importDashboardFile(f.contents, f.fileName, answeredRegion);
      if (!result.ok) {
        problems.push(`${f.fileName}: ${result.error}`);
        if (f.sourceId) invoke('forget_import_source', { sourceId: f.sourceId }).catch(() => undefined);
        return;
      }
      const name = uniqueName(result.name, taken);
      taken.push(name);
      warnings.push(...result.warnings.map((w) => (files.length > 1 ? `${name}: ${w}` : w)));
      added.push({ id: newDashboardId(now, files.length > 1 ? i : undefined), name, body: result.body, updatedMs: now, profile, region: result.region, ...(f.sourceId ? { source: { id: f.sourceId, fileName: f.fileName, syncedMs: now } } : {}) });
    });
    if (added.length) {
      saveLocals([...locals, ...added]);
      openLocal(added[0]);
    }
    if (problems.length) {
      const details = problems.join(' ');
      setBanner({ tone: 'error', text: added.length ? m.skipped(problems.length, files.length, details) : files.length > 1 ? m.noneImported(files.length, details) : problems[0].replace(/^[^:]*: /, '') });
    } else if (files.length > 1) {
      setBanner({ tone: 'info', text: [m.imported(added.length, added.map((d) => d.name).join(', ')), ...warnings].join(' ') });
    } else if (warnings.length) {
      setBanner({ tone: 'info', text: warnings.join(' ') });
    }
  };

  let awsBody;
  if (!profile) awsBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError) awsBody = <div style={{ padding: '4px 10px' }}><Notice>{listError}</Notice></div>;
  else if (!list) awsBody = <LoadingLine label={m.loading} />;
  else if (list.dashboards.length === 0) awsBody = <ListHint>{m.none}</ListHint>;
  else if (shownAws.length === 0) awsBody = <ListHint>{m.noMatch}</ListHint>;
  else
    awsBody = (
      <VirtualList
        items={shownAws}
        itemKey={awsKey}
        label={m.inAws}
        rowHeight={28}
        itemClassName="cw-item"
        selected={opened?.kind === 'aws' ? opened.name : null}
        onOpen={(d) => void openAws(d.name)}
        itemProps={(d) => ({ 'data-dashboard': d.name, ...route(`dashboard:${d.name}`) })}
        renderItem={(d) => (
          <>
            <LayoutDashboard size={13} aria-hidden />
            <span className="cw-item__name">{d.name}</span>
          </>
        )}
      />
    );

  const left = (
    <div className="cw-list">
      <ResourcePane
        title={m.paneTitle}
        label={m.context}
        actions={
          <>
            <IconButton label={m.newDashboard} icon={<Plus size={14} />} disabled={!profile} onClick={() => setNaming({ title: m.newTitle, initial: '', body: '{"widgets":[]}' })} />
            <IconButton label={m.importFiles} icon={<Upload size={14} />} disabled={!profile} onClick={() => void importFiles()} />
            <IconButton label={m.refreshDashboards} icon={<RefreshCw size={14} />} busy={loading} disabled={!profile} onClick={() => void loadList(true)} />
          </>
        }
        search={<SearchField label={m.filter} value={filter} onChange={setFilter} />}
        scope={<ScopeLine profile={profile} region={answeredRegion} count={list?.dashboards.length} />}
      >
        <div className="cw-sections" aria-label={m.context} role="group">
          <h3 className="cw-section">{m.mine}</h3>
          {mine.length === 0 ? (
            <ListHint>{m.mineEmpty}</ListHint>
          ) : (
            <VirtualList
              items={shownMine}
              itemKey={localKey}
              label={m.mine}
              rowHeight={28}
              className="cw-local"
              itemClassName="cw-item"
              selected={opened?.kind === 'local' ? opened.id : null}
              onOpen={openLocal}
              itemProps={(d) => ({ 'data-local': d.name, ...route(`local:${d.id}`) })}
              renderItem={(d) => (
                <>
                  <FilePlus size={13} aria-hidden />
                  <span className="cw-item__name">{d.name}</span>
                  {d.region !== answeredRegion && <StatusChip>{d.region}</StatusChip>}
                </>
              )}
            />
          )}
          <h3 className="cw-section">{m.inAws}</h3>
          {awsBody}
        </div>
      </ResourcePane>
      <FavouritesList
        rows={favouriteRows}
        emptyText={m.noFavourites}
        onSelect={chooseFavourite}
        onRemove={(id) => saveFavourites(favourites.filter((f) => f.id !== id))}
        onRename={(id) => {
          const f = favourites.find((x) => x.id === id);
          if (f) setStarring({ renaming: f });
        }}
      />
    </div>
  );

  let main;
  if (!opened) {
    main = (
      <EmptyState
        title={m.emptyTitle}
        description={m.emptyBody}
        action={profile ? <Button variant="primary" onClick={() => setNaming({ title: m.newTitle, initial: '', body: '{"widgets":[]}' })}>{m.newDashboard}</Button> : undefined}
      />
    );
  } else {
    main = (
      <div className="cw-dashboard" data-open-dashboard={title}>
        <div className="cw-dashboard__head">
          <CopyTitle value={title} copies={opened.kind === 'pin' ? [{ label: m.metricCopy, value: opened.copy }] : []} />
          <StatusChip tone={local ? 'info' : 'neutral'}>{local ? m.chipLocal : opened.kind === 'pin' ? m.chipPin : m.chipAws}</StatusChip>
          <span className="spacer" />
          {refreshedAt && <span className="cw-dashboard__updated">{m.updated(formatTimeOfDay(refreshedAt))}</span>}
          <RefreshControl label={m.refreshWidgets} onRefresh={refreshWidgets} disabled={body === null} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshHint} />
        </div>
        <div className="cw-dashboard__toolbar">
          <SegmentedControl
            label={m.timeRange}
            value={range.value}
            options={choices.map((c) => ({ value: c.value, label: c.label, title: c.saved ? m.savedRange : undefined }))}
            onChange={(v) => {
              setRangeValue(v);
              refreshWidgets();
            }}
          />
          <span className="spacer" />
          {local && <Button onClick={() => setAdding(true)}><Plus size={13} aria-hidden /> {m.addWidget}</Button>}
          {openedRef && (
            <IconButton
              label={openedFavourite ? m.unstar : m.star}
              pressed={!!openedFavourite}
              icon={<Star size={14} fill={openedFavourite ? 'currentColor' : 'none'} />}
              onClick={() => (openedFavourite ? saveFavourites(favourites.filter((f) => f.id !== openedFavourite.id)) : setStarring({}))}
            />
          )}
          {opened.kind === 'aws' && body !== null && (
            <Button onClick={() => setNaming({ title: m.copyTitle, initial: `${title}-copy`, body })}>{m.saveCopy}</Button>
          )}
          <IconButton
            label={copied ? m.copiedJson : m.copyJson}
            icon={<Copy size={14} />}
            disabled={body === null}
            onClick={() => {
              if (body === null) return;
              void writeClipboard(body).then(() => {
                setCopied(true);
                setTimeout(() => setCopied(false), 1500);
              });
            }}
          />
          {local?.source && (
            <IconButton label={m.resync(local.source.fileName, formatMoment(local.source.syncedMs, 'numericDateTime'))} icon={<RefreshCw size={14} />} onClick={() => void resync()} />
          )}
          <IconButton label={m.exportDashboard} icon={<Download size={14} />} disabled={body === null} onClick={() => void exportOpened()} />
          {local && <IconButton label={m.deleteDashboard} icon={<Trash2 size={14} />} onClick={deleteLocal} />}
        </div>
        {opened.kind === 'aws' && opened.error ? (
          <Notice>{opened.error}</Notice>
        ) : pinRemoved ? (
          <EmptyState title={m.pinRemovedTitle} description={m.pinRemovedBody} />
        ) : !parsed ? (
          <LoadingLine label={m.opening} />
        ) : (
          <DashboardGrid
            widgets={parsed.widgets}
            profile={profile}
            region={bodyRegion}
            start={end - range.ms}
            end={end}
            editable={!!local}
            onRemove={(i) => body !== null && replaceLocalBody(removeWidget(body, i))}
            onOpenAlarm={onOpenAlarm}
            onPin={setProposed}
          />
        )}
      </div>
    );
  }

  return (
    <div className="workspace cloudwatch" data-workspace="cloudwatch">
      <SplitPane leftCollapsed={leftCollapsed && !!opened} leftPaneId="cloudwatch-dashboards" left={left}>
        <div className="cw-main">
          {banner && (
            <div className="cw-banner">
              <Notice tone={banner.tone === 'error' ? 'error' : 'info'}>{banner.text}</Notice>
              <Button variant="ghost" onClick={() => setBanner(null)}>Dismiss</Button>
            </div>
          )}
          {main}
        </div>
      </SplitPane>
      <NameDialog open={!!naming} title={naming?.title ?? ''} initial={naming?.initial ?? ''} profile={profile} region={answeredRegion} onCreate={(name) => naming && createLocal(name, naming.body)} onClose={() => setNaming(null)} />
      {local && <AddWidgetDialog open={adding} profile={profile} region={local.region} body={local.body} onAdd={replaceLocalBody} onClose={() => setAdding(false)} />}
      <WidgetPinDialog pin={proposed} onClose={() => setProposed(null)} />
      <ModalDialog open={!!confirmResync} title={m.replaceTitle} onClose={() => setConfirmResync(null)}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
          <p style={{ margin: 0 }}>{confirmResync ? m.replaceBody(confirmResync.fileName) : ''}</p>
          <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
            <Button variant="ghost" onClick={() => setConfirmResync(null)}>{m.cancel}</Button>
            <Button
              variant="primary"
              onClick={() => {
                if (confirmResync) applyResync(confirmResync.id, confirmResync.fileName, confirmResync.body, confirmResync.region);
                setConfirmResync(null);
              }}
            >
              {m.replaceWithFile}
            </Button>
          </div>
        </div>
      </ModalDialog>
      <FavouriteDialog
        open={!!starring}
        renaming={!!starring?.renaming}
        initialLabel={starring?.renaming?.label ?? ''}
        labelPlaceholder={m.favouritePlaceholder}
        focusLabel
        onClose={() => setStarring(null)}
        onSubmit={(label) => {
          const clean = label.trim();
          if (starring?.renaming) {
            const id = starring.renaming.id;
            saveFavourites(favourites.map((f) => (f.id === id ? { ...f, label: clean || undefined } : f)));
            return true;
          }
          if (!openedRef || favourites.some((f) => favouriteMatches(f, openedRef))) return true;
          saveFavourites([
            ...favourites,
            { id: crypto.randomUUID(), profile: openedRef.profile, region: openedRef.region, dashboardName: openedRef.name, ...(local ? { localId: local.id } : {}), ...(clean ? { label: clean } : {}) },
          ]);
          return true;
        }}
      >
        {!starring?.renaming && openedRef && (
          <>
            <label className="form-field">
              {m.dashboardField}
              <input className="input mono" readOnly value={openedRef.name} />
            </label>
            <p style={{ margin: 0, fontSize: 'var(--text-xs)', color: 'var(--text-secondary)' }}>{m.favouriteNote(openedRef.profile, openedRef.region)}</p>
          </>
        )}
      </FavouriteDialog>
    </div>
  );
}
