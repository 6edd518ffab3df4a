import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isInsideShell } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { FavouriteDialog, FavouritesList, type FavouriteRow } from '../../components/Favourites';
import { tunnelClient, useTunnelsSnapshot } from '../../components/tunnel/tunnelClient';
import { SplitPane } from '../../components/SplitPane';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { readSetting, writeSetting } from '../../lib/storage';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useOpenIn } from '../../tabs/openIn';
import { useResourceRoute } from '../../tabs/SplitHost';
import { postgres, rds } from './commands';
import { m } from './messages';
import MetricsView from './MetricsView';
import type { InstanceDetails } from './metricsModel';
import {
  appendToDraft,
  checkConnect,
  chosenTunnel,
  collapseWhitespace,
  connectionLine,
  connectionsOf,
  connectRequest,
  DEFAULT_FORM,
  elsewhereTunnel,
  endpointOf,
  favouriteDetails,
  filterTargets,
  formFrom,
  kindLabel,
  rdsTargetKey,
  readFavourites,
  reconnectRequest,
  storeFavourites,
  targetKindLine,
  targetListOf,
  tunnelChoiceKey,
  tunnelsTo,
  withLabel,
  type ConnectForm,
  type ConnectRequest,
  type RdsFavourite,
  type RdsTarget,
  type RdsTargetList,
  type SavedConnection,
} from './rdsModel';
import ConnectFormView from './ConnectForm';
import { PostgresConsole } from './console';
import TopSqlView from './TopSqlView';
import './rds.css';

const rdsRowKey = (t: { id: string }) => t.id;

export { rdsTargetKey };

type Tab = 'connect' | 'metrics' | 'topSql';

interface Session {
  sessionId: string;
  targetKey: string;
  mode: string;
  user: string;
  database: string;
  /** Set when the local store could not be opened: nothing is saved this run. */
  storageNotice?: string | null;
}

const METRICS_PANEL_KEY = 'calderix.rds.metricsPanel';

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export default function RdsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, profiles = [], onSwitchScope }: WorkspaceProps) {
  const active = useWorkspaceActive();
  const route = useResourceRoute();
  const openIn = useOpenIn();
  const inShell = isInsideShell();
  const [list, setList] = useState<RdsTargetList | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<RdsTarget | null>(null);
  const [tab, setTab] = useState<Tab>('connect');
  const [saved, setSaved] = useState<SavedConnection[]>([]);
  const [form, setForm] = useState<ConnectForm>(DEFAULT_FORM);
  const [storedTunnel, setStoredTunnel] = useState<string | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [connectError, setConnectError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [session, setSession] = useState<Session | null>(null);
  const [health, setHealth] = useState<'ok' | 'lost'>('ok');
  const [healthRound, setHealthRound] = useState(0);
  const [insert, setInsert] = useState<{ sql: string; nonce: number } | null>(null);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const [adding, setAdding] = useState<{ sql: string; database: string } | null>(null);
  const lastRequest = useRef<ConnectRequest | null>(null);
  const [details, setDetails] = useState<InstanceDetails | null>(null);
  const [detailsError, setDetailsError] = useState<string | null>(null);
  const [metricsPanel, setMetricsPanel] = useState(() => readSetting(METRICS_PANEL_KEY) === '1');
  // Beside the connect form a switch shows the panel; in the console it is one of the tool windows.
  const toggleMetricsPanel = (shown: boolean) => {
    setMetricsPanel(shown);
    writeSetting(METRICS_PANEL_KEY, shown ? '1' : '0');
  };
  const [favourites, setFavourites] = useState<RdsFavourite[]>(() => readFavourites(storage()));
  const [favouriteNotice, setFavouriteNotice] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<RdsFavourite | null>(null);
  const [pendingFavourite, setPendingFavourite] = useState<{ favourite: RdsFavourite; from: string } | null>(null);
  const listRequests = useLatestRequest();
  const detailRequests = useLatestRequest();
  const tunnels = useTunnelsSnapshot();
  const sessionRef = useRef<Session | null>(null);
  const answeredRegion = list?.region || region.trim();

  const installSession = useCallback((next: Session | null) => {
    const previous = sessionRef.current;
    if (previous && previous.sessionId !== next?.sessionId) void postgres.close(previous.sessionId).catch(() => undefined);
    sessionRef.current = next;
    setSession(next);
    setHealth('ok');
  }, []);

  useEffect(() => () => installSession(null), [installSession]);

  const loadSaved = useCallback(() => {
    if (!inShell) return;
    postgres
      .savedConnections()
      .then((a) => setSaved(Array.isArray(a) ? (a as SavedConnection[]) : []))
      .catch(() => undefined);
  }, [inShell]);

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile.trim()) return;
      const latest = listRequests.begin();
      setListLoading(true);
      try {
        const answer = targetListOf(await rds.listTargets(profile.trim(), region.trim(), force));
        if (!latest()) return;
        setList(answer);
        setListError(null);
        setLoadedFor(`${profile}|${answer.region}`);
        setSelected((s) => (s ? answer.targets.find((t) => t.id === s.id) ?? null : null));
        onContextChange({ resource: m.context, region: answer.region });
      } catch (e) {
        if (latest()) setListError(errorText(e, m.loadFallback));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, onContextChange],
  );

  // Scope change: the session ends, the list and the selection are cleared, the list reloads.
  useEffect(() => {
    installSession(null);
    listRequests.drop();
    setList(null);
    setListError(null);
    setLoadedFor(null);
    setSelected(null);
    onContextChange(null);
    loadSaved();
    if (profile.trim()) void loadList(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const targetKey = selected ? rdsTargetKey(profile, answeredRegion, selected.identifier) : '';

  const select = useCallback(
    (t: RdsTarget) => {
      if (selected?.id === t.id) return;
      installSession(null);
      setSelected(t);
      setConnectError(null);
      setInfo(null);
      setTab('connect');
      const key = rdsTargetKey(profile, answeredRegion, t.identifier);
      setStoredTunnel(readSetting(tunnelChoiceKey(key)));
      setForm(formFrom(t, connectionsOf(saved, key)[0]));
      onContextChange({ resource: t.identifier, region: answeredRegion });
      setDetails(null);
      setDetailsError(null);
      const latest = detailRequests.begin();
      rds
        .describe(profile, answeredRegion, t.kind, t.identifier)
        .then((d) => latest() && setDetails(d as InstanceDetails))
        .catch((e) => latest() && setDetailsError(errorText(e, m.loadFallback)));
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, profile, answeredRegion, saved, onContextChange, installSession],
  );

  const addToConsole = useCallback(
    async (t: RdsTarget, statement: string) => {
      setTab('connect');
      const key = rdsTargetKey(profile, answeredRegion, t.identifier);
      if (sessionRef.current && sessionRef.current.targetKey === key) {
        setInsert({ sql: statement, nonce: Date.now() });
        return;
      }
      try {
        const draft = await postgres.getDraft(key);
        const text = typeof draft === 'string' ? draft : ((draft as { sql?: string } | null)?.sql ?? '');
        await postgres.saveDraft(key, appendToDraft(text, statement));
        setInfo(m.draftAdded);
      } catch (e) {
        setConnectError(errorText(e, m.loadFallback));
      }
    },
    [profile, answeredRegion],
  );

  // Favourites: opened here when the scope is theirs and the list is loaded, else after a scope switch.
  const openFavourite = useCallback(
    (f: RdsFavourite) => {
      setFavouriteNotice(null);
      if (!profiles.includes(f.profile)) {
        setFavouriteNotice(m.profileMissing(f.profile));
        return;
      }
      if (f.profile === profile && loadedFor === `${profile}|${f.region}` && list) {
        const t = list.targets.find((x) => x.identifier === f.target);
        if (!t) {
          setFavouriteNotice(m.targetGone(f.target, f.region));
          return;
        }
        select(t);
        void addToConsole(t, f.sql);
        return;
      }
      const here = f.profile === profile && f.region === (region.trim() || answeredRegion);
      setPendingFavourite({ favourite: f, from: here ? '' : `${profile}|${region.trim()}` });
      if (!here) onSwitchScope?.(f.profile, f.region);
    },
    [profiles, profile, region, answeredRegion, loadedFor, list, select, addToConsole, onSwitchScope],
  );

  // A pending favourite waits while the scope is still the one it was opened from, opens once the
  // scope is its own and the list is loaded, and is dropped by a change to any other scope.
  useEffect(() => {
    if (!pendingFavourite) return;
    const { favourite: f, from } = pendingFavourite;
    const scope = `${profile}|${region.trim()}`;
    if (scope === from) return;
    if (f.profile !== profile || (region.trim() !== '' && region.trim() !== f.region)) {
      setPendingFavourite(null);
      return;
    }
    if (loadedFor === `${profile}|${f.region}`) {
      setPendingFavourite(null);
      openFavourite(f);
    }
  }, [pendingFavourite, profile, region, loadedFor, openFavourite]);

  const changeFavourites = (next: RdsFavourite[]) => {
    setFavourites(next);
    setFavouriteNotice(storeFavourites(storage(), next) ? null : m.favouriteNotStored);
  };

  useOpenRequest(open, list?.targets ?? [], (t) => t.id, select);
  useEffect(() => {
    if (!open || !open.id.startsWith('favourite:')) return;
    const f = favourites.find((x) => `favourite:${x.id}` === open.id);
    if (f) openFavourite(f);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open?.nonce]);

  // Health: a ping at once and every 30 seconds while the page is visible; a failed ping counts
  // as busy and changes nothing; "lost" is asked again after 3 seconds before it is believed.
  useEffect(() => {
    if (!session || !active) return;
    const id = session.sessionId;
    let live = true;
    let recheck: number | undefined;
    const ask = () => postgres.ping(id).then((a) => String(a)).catch(() => 'busy');
    const ping = () => {
      if (document.visibilityState !== 'visible') return;
      void ask().then((answer) => {
        if (!live || answer === 'busy') return;
        if (answer !== 'lost') {
          setHealth('ok');
          return;
        }
        window.clearTimeout(recheck);
        recheck = window.setTimeout(() => {
          void ask().then((again) => {
            if (live && sessionRef.current?.sessionId === id && again !== 'busy') setHealth(again === 'lost' ? 'lost' : 'ok');
          });
        }, 3_000);
      });
    };
    ping();
    const timer = window.setInterval(ping, 30_000);
    document.addEventListener('visibilitychange', ping);
    return () => {
      live = false;
      window.clearInterval(timer);
      window.clearTimeout(recheck);
      document.removeEventListener('visibilitychange', ping);
    };
  }, [session, active, healthRound]);

  const all = list?.targets ?? null;
  const shown = useMemo(() => filterTargets(all ?? [], filter), [all, filter]);

  let listBody;
  if (!profile.trim()) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError) listBody = <div className="rds__pad"><Notice>{m.loadFailed(listError)}</Notice></div>;
  else if (!all) listBody = <LoadingLine label={m.loadingTargets} />;
  else if (all.length === 0) listBody = <ListHint>{m.noTargets}</ListHint>;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={rdsRowKey}
        label={m.paneLabel}
        rowHeight={60}
        itemClassName="rds__item"
        selected={selected?.id ?? null}
        onOpen={select}
        itemProps={(t) => ({ 'data-target': t.identifier, ...route(t.id) })}
        renderItem={(t) => {
          const recent = connectionsOf(saved, rdsTargetKey(profile, answeredRegion, t.identifier))[0];
          return (
            <>
              <div className="rds__item-title">
                <span>{t.identifier}</span>
                {t.status !== 'available' && <StatusChip tone="warning">{t.status}</StatusChip>}
              </div>
              <div className="rds__item-sub">{targetKindLine(t)}</div>
              <div className="rds__item-sub">{connectionLine(recent)}</div>
            </>
          );
        }}
      />
    );

  const favouriteRows: FavouriteRow[] = favourites.map((f) => ({
    id: f.id,
    identifier: collapseWhitespace(f.sql),
    label: f.label,
    kind: m.sqlKind,
    details: favouriteDetails(f),
    current: false,
    elsewhere: f.profile !== profile || f.region !== answeredRegion,
  }));

  let main;
  if (!selected) {
    main = <EmptyState title={m.browseTitle} description={all && all.length > 0 ? m.browseBody : m.noTargetsBody} />;
  } else {
    const t = selected;
    const mine = connectionsOf(saved, targetKey);
    const snapshot = tunnels.snapshot?.tunnels ?? [];
    const endpoint = endpointOf(t, form.endpoint);
    const matching = tunnelsTo(snapshot, endpoint, t.port);
    const tunnel = chosenTunnel(matching, storedTunnel);
    const elsewhere = elsewhereTunnel(snapshot, matching, profile);
    const chooseTunnel = (id: string | null) => {
      setStoredTunnel(id);
      writeSetting(tunnelChoiceKey(targetKey), id);
    };
    const connect = async (request: ConnectRequest) => {
      setConnecting(true);
      setConnectError(null);
      setSwitchError(null);
      try {
        const s = (await postgres.connect(request)) as Session;
        lastRequest.current = request;
        installSession({ ...s, targetKey: request.targetKey });
        loadSaved();
      } catch (e) {
        setConnectError(errorText(e, m.loadFallback));
      } finally {
        setConnecting(false);
      }
    };
    const submit = () => {
      const problem = checkConnect(form, tunnel);
      if (problem) {
        setConnectError(problem);
        return;
      }
      void connect(connectRequest(t, profile, answeredRegion, form, tunnel));
    };
    const connectPane = session ? (
      <PostgresConsole
        session={session}
        health={health}
        insert={insert}
        switchError={switchError}
        onSwitchDatabase={(database) => {
          const last = lastRequest.current;
          if (!last || database === session.database) return;
          setSwitchError(null);
          void postgres
            .connect({ ...last, database })
            .then((s) => {
              lastRequest.current = { ...last, database };
              installSession({ ...(s as Session), targetKey: last.targetKey });
              loadSaved();
            })
            .catch((e) => setSwitchError(m.switchFailed(errorText(e, m.loadFallback))));
        }}
        onReconnect={() => lastRequest.current && void connect(lastRequest.current)}
        onDisconnect={() => installSession(null)}
        onHealthCheck={() => setHealthRound((n) => n + 1)}
        onAddFavourite={(sql) => setAdding({ sql, database: session.database })}
        metricsPanel={{ shown: metricsPanel, onToggle: () => toggleMetricsPanel(!metricsPanel) }}
      />
    ) : (
      <ConnectFormView
        target={t}
        form={form}
        setForm={setForm}
        mine={mine}
        matching={matching}
        tunnel={tunnel}
        elsewhere={elsewhere}
        inShell={inShell}
        connecting={connecting}
        connectError={connectError}
        info={info}
        onChooseTunnel={chooseTunnel}
        onStartTunnel={(id) => void tunnelClient.start(id).then(tunnels.install).catch((e) => setConnectError(errorText(e, m.loadFallback)))}
        onSubmit={submit}
        onReconnect={(c) => void connect(reconnectRequest(t, profile, answeredRegion, c, storedTunnel))}
        onForget={(c) => void postgres.deleteConnection(c.id).then(loadSaved).catch((e) => setConnectError(errorText(e, m.loadFallback)))}
      />
    );
    main = (
      <div className="rds__target">
        <div className="rds__head">
          <h2>{t.identifier}</h2>
          <StatusChip tone="neutral">{kindLabel(t.kind)}</StatusChip>
          {t.status !== 'available' && <StatusChip tone="warning">{t.status}</StatusChip>}
          <span className="rds__hint mono">{`${t.endpoint}:${t.port}`}</span>
        </div>
        <div className="rds__tabs" role="tablist" aria-label={m.tabsLabel}>
          {(['connect', 'metrics', 'topSql'] as Tab[]).map((x) => (
            <button key={x} type="button" role="tab" className="rds__tab" aria-selected={tab === x} onClick={() => setTab(x)}>
              {x === 'connect' ? (session ? m.tabs.query : m.tabs.connect) : m.tabs[x]}
            </button>
          ))}
          <span className="spacer" />
          {tab === 'connect' && !session && (
            <label className="rds__switch">
              <input type="checkbox" role="switch" checked={metricsPanel} onChange={(e) => toggleMetricsPanel(e.target.checked)} />
              <span>{m.metricsPanel}</span>
            </label>
          )}
        </div>
        <div role="tabpanel" className="rds__panel" hidden={tab !== 'connect'}>
          {session?.storageNotice && <Notice tone="warning">{session.storageNotice}</Notice>}
          <div className={session ? 'rds__connect rds__connect--console' : 'rds__connect'}>
            <div className="rds__connect-main">{connectPane}</div>
            {metricsPanel && (
              <div className="rds__side" style={{ width: Number(readSetting('calderix.rds.sidePanel.width')) || 300 }}>
                <MetricsView profile={profile} region={answeredRegion} target={t} targetKey={targetKey} details={details} detailsError={detailsError} active={active && tab === 'connect'} variant="side" onClose={() => toggleMetricsPanel(false)} />
              </div>
            )}
          </div>
        </div>
        {tab === 'metrics' && (
          <div role="tabpanel" className="rds__panel">
            <MetricsView profile={profile} region={answeredRegion} target={t} targetKey={targetKey} details={details} detailsError={detailsError} active={active} variant="full" />
          </div>
        )}
        <div role="tabpanel" className="rds__panel" hidden={tab !== 'topSql'}>
          <TopSqlView
            key={t.id}
            profile={profile}
            region={answeredRegion}
            details={details}
            detailsError={detailsError}
            session={session}
            active={active && tab === 'topSql'}
            onOpenStatement={(sql) => void addToConsole(t, sql)}
            onGoToQuery={() => setTab('connect')}
          />
        </div>
      </div>
    );
  }

  return (
    <div className="workspace rds" data-workspace="rds">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="rds-targets"
        left={
          <div className="rds__list">
            <ResourcePane
              title={m.paneTitle}
              label={m.paneLabel}
              actions={<IconButton label={m.refreshList} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void loadList(true)} disabled={!profile.trim()} />}
              search={all && all.length > 0 ? <SearchField label={m.filter} value={filter} onChange={setFilter} /> : undefined}
              scope={<ScopeLine profile={profile} region={answeredRegion} count={all?.length} />}
            >
              {listBody}
            </ResourcePane>
            {favouriteNotice && <div className="rds__pad"><Notice>{favouriteNotice}</Notice></div>}
            <FavouritesList
              rows={favouriteRows}
              emptyText={m.favouritesEmpty}
              onSelect={(id) => {
                const f = favourites.find((x) => x.id === id);
                if (f) openFavourite(f);
              }}
              onRemove={(id) => changeFavourites(favourites.filter((x) => x.id !== id))}
              onRename={(id) => setRenaming(favourites.find((x) => x.id === id) ?? null)}
              onOpenIn={(id, mode) => {
                const f = favourites.find((x) => x.id === id);
                if (!f) return;
                if (!profiles.includes(f.profile)) setFavouriteNotice(m.profileMissing(f.profile));
                else openIn(mode, `favourite:${f.id}`, { profile: f.profile, region: f.region });
              }}
            />
            <FavouriteDialog
              open={renaming !== null}
              renaming
              initialLabel={renaming?.label ?? ''}
              labelPlaceholder={m.favouriteLabel}
              onClose={() => setRenaming(null)}
              onSubmit={(label) => {
                if (!renaming) return true;
                changeFavourites(favourites.map((x) => (x.id === renaming.id ? withLabel(x, label) : x)));
                return true;
              }}
            >
              {renaming && <pre className="rds__sql mono">{renaming.sql}</pre>}
              {renaming && <p className="rds__hint">{m.favouriteOpens(renaming.target, renaming.database, renaming.profile, renaming.region)}</p>}
            </FavouriteDialog>
            <FavouriteDialog
              open={adding !== null && selected !== null}
              labelPlaceholder={m.favouriteLabel}
              addTitle={m.addFavourite}
              focusLabel
              onClose={() => setAdding(null)}
              onSubmit={(label) => {
                if (!adding || !selected) return true;
                const base: RdsFavourite = { id: crypto.randomUUID(), profile, region: answeredRegion, target: selected.identifier, database: adding.database, sql: adding.sql };
                changeFavourites([...favourites, withLabel(base, label)]);
                return true;
              }}
            >
              {adding && selected && <pre className="rds__sql mono">{adding.sql}</pre>}
              {adding && selected && <p className="rds__hint">{m.favouriteOpens(selected.identifier, adding.database, profile, answeredRegion)}</p>}
            </FavouriteDialog>
          </div>
        }
      >
        <div className="rds__main">{main}</div>
      </SplitPane>
    </div>
  );
}
