import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { TunnelGate, type GateCopy } from '../../components/tunnel/TunnelGate';
import { tunnelStateLabel } from '../../components/tunnel/tunnelClient';
import { useTunnelConnection } from '../../components/tunnel/tunnelConnection';
import CopyTitle from '../../controls/CopyTitle';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, DetailGrid, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { readSetting, writeSetting } from '../../lib/storage';
import { formatDateTime } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { SplitPane } from '../../components/SplitPane';
import { valkey } from './commands';
import { ConnectionBar, WriteConfirm } from './ConnectionBar';
import { KeysTab } from './KeysTab';
import { addRecent, forgetRecent, readLiveLimits, readRecents, type RecentKind, type Recents } from './liveModel';
import { m } from './messages';
import { PubSubTab } from './PubSubTab';
import { sessionMessages as sm } from './sessionMessages';
import { canBrowse, connectBody, defaultUserId, unsupportedText } from './sessionModel';
import { StreamsTab } from './StreamsTab';
import { useValkeySession } from './useValkeySession';
import {
  atRestText,
  authLabel,
  clusterModeLabel,
  endpointText,
  engineText,
  filterCaches,
  inTransitText,
  isQuietStatus,
  isServerless,
  isSharded,
  listEngine,
  listText,
  logDeliveryLine,
  nodesText,
  primaryLabel,
  statusTone,
  userAccessLabel,
  userRulesText,
  type CacheDetail,
  type CacheList,
  type CacheUser,
  type ValkeyCache,
} from './valkeyModel';
import './valkey.css';

const cacheKey = (c: { arn: string }) => c.arn;

type UsersState = { arn: string; users: CacheUser[] } | { arn: string; error: string } | null;
type Tab = 'overview' | 'keys' | 'pubsub' | 'streams';

const TABS: [Tab, string][] = [
  ['overview', sm.tabOverview],
  ['keys', sm.tabKeys],
  ['pubsub', sm.tabPubsub],
  ['streams', sm.tabStreams],
];

const gateCopy: GateCopy = {
  name: sm.gateName,
  via: sm.via,
  waiting: (t) => sm.waiting(t.name, tunnelStateLabel(t.state, t.attempt)),
  stopped: (t) => sm.stopped(t.name),
  startTitle: sm.startTitle,
  emptyTitle: sm.gateEmptyTitle,
  emptyDescription: sm.gateEmptyBody,
  readOnly: sm.gateNote,
};

const USER_KEY = (arn: string) => `calderix.valkey.user.${arn}`;
const RECENT_KEY = (arn: string) => `calderix.valkey.recent.${arn}`;
const LIMITS_KEY = 'calderix.valkey.liveLimits';

function readJson(key: string): unknown {
  try {
    return JSON.parse(readSetting(key) ?? 'null');
  } catch {
    return null;
  }
}

function Users({ cache, users }: { cache: ValkeyCache; users: UsersState }) {
  const read = users && users.arn === cache.arn && 'users' in users ? users.users : null;
  return (
    <>
      <h3>{read ? m.usersCount(read.length) : m.users}</h3>
      {cache.userGroupIds.length === 0 ? (
        <p className="valkey__note">{m.noUserGroup}</p>
      ) : users && users.arn === cache.arn && 'error' in users ? (
        <Notice>{users.error}</Notice>
      ) : !read ? (
        <LoadingLine label={m.users} />
      ) : read.length === 0 ? (
        <p className="valkey__note">{m.noUserGroup}</p>
      ) : (
        <table className="valkey__table" aria-label={m.usersTable}>
          <thead>
            <tr><th>{m.colUser}</th><th>{m.colAuth}</th><th>{m.colAccess}</th><th>{m.colRules}</th><th>{m.colAccessString}</th><th>{m.colNote}</th></tr>
          </thead>
          <tbody>
            {read.map((u) => {
              const access = userAccessLabel(u);
              return (
                <tr key={u.userId} data-user={u.userId}>
                  <td className="mono">{u.userId}</td>
                  <td>{u.authType}</td>
                  <td><StatusChip tone={access.tone} title={access.title}>{access.text}</StatusChip></td>
                  <td className="mono valkey__wrap">{userRulesText(u)}</td>
                  <td className="mono valkey__wrap">{u.accessString || '—'}</td>
                  <td>{u.unusable ?? ''}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </>
  );
}

function Overview({ d, cache, users }: { d: CacheDetail; cache: ValkeyCache; users: UsersState }) {
  return (
    <div className="valkey__section">
      <h3>{m.endpoints}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: primaryLabel(d), value: endpointText(d.primary) ?? '—', mono: true },
          { label: m.reader, value: endpointText(d.reader) ?? '—', mono: true },
        ]}
      />
      {d.nodesError && <Notice>{d.nodesError}</Notice>}
      {d.nodes.length > 0 && (
        <table className="valkey__table" aria-label={m.nodesTable}>
          <thead><tr><th>{m.colNode}</th><th>{m.colRole}</th><th>{m.colEndpoint}</th><th>{m.colZone}</th><th>{m.colStatus}</th></tr></thead>
          <tbody>
            {d.nodes.map((n) => (
              <tr key={n.id}>
                <td className="mono">{n.id}</td>
                <td>{n.role ?? '—'}</td>
                <td className="mono">{endpointText(n.endpoint) ?? '—'}</td>
                <td>{n.availabilityZone ?? '—'}</td>
                <td>{n.status ?? '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <h3>{m.security}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.inTransit, value: inTransitText(d) },
          { label: m.atRest, value: atRestText(d) },
          { label: m.auth, value: authLabel(d.auth) },
          { label: m.authToken, value: d.authTokenEnabled ? m.enabled : m.off },
          { label: m.userGroups, value: listText(d.userGroupIds), mono: true },
          { label: m.securityGroups, value: listText(d.securityGroups), mono: true },
          { label: m.subnetGroup, value: d.subnetGroup ?? listText(d.subnetIds), mono: true },
        ]}
      />
      <Users cache={cache} users={users} />
      <h3>{m.operations}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.multiAz, value: d.multiAz ?? '—' },
          { label: m.automaticFailover, value: d.automaticFailover ?? '—' },
          { label: m.snapshotRetention, value: d.snapshotRetentionDays === null ? '—' : m.days(d.snapshotRetentionDays) },
          { label: m.created, value: d.createdMs === null ? '—' : formatDateTime(d.createdMs) },
          ...d.logDelivery.map(logDeliveryLine),
        ]}
      />
    </div>
  );
}

export default function ValkeyWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, onOpenTunnels }: WorkspaceProps & { onOpenTunnels?: () => void }) {
  const [list, setList] = useState<CacheList | null>(null);
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<ValkeyCache | null>(null);
  const [detail, setDetail] = useState<CacheDetail | null>(null);
  const [users, setUsers] = useState<UsersState>(null);
  const [busy, setBusy] = useState<'list' | 'describe' | null>(null);
  const [errors, setErrors] = useState<{ list?: string; describe?: string }>({});
  const listLoads = useLatestRequest();
  const describeLoads = useLatestRequest();
  const userLoads = useLatestRequest();
  const answeredRegion = list?.region || region;
  const active = useWorkspaceActive();
  const [tab, setTab] = useState<Tab>('overview');
  const [visited, setVisited] = useState<ReadonlySet<Tab>>(new Set());
  const [userId, setUserId] = useState<string | null>(null);
  const [recents, setRecents] = useState<Recents>(() => readRecents(null));
  const [limits, setLimits] = useState(() => readLiveLimits(readJson(LIMITS_KEY)));
  const changeLimits = useCallback((next: typeof limits) => {
    setLimits(next);
    writeSetting(LIMITS_KEY, JSON.stringify(next));
  }, []);
  const arn = selected?.arn ?? '';
  const connection = useTunnelConnection('valkey', arn, 'calderix.valkey.tunnel.');
  const session = useValkeySession(active && tab !== 'overview');
  const readUsers = users && users.arn === arn && 'users' in users ? users.users : null;
  const user = readUsers?.find((u) => u.userId === userId) ?? null;

  useEffect(() => {
    if (tab !== 'overview' && !visited.has(tab)) setVisited(new Set([...visited, tab]));
  }, [tab, visited]);

  // Users arrive: keep a chosen user, else offer the stored one, a read-only one, or the first.
  useEffect(() => {
    if (!readUsers || userId) return;
    setUserId(defaultUserId(readUsers, readSetting(USER_KEY(arn))));
  }, [readUsers, userId, arn]);

  useEffect(() => setRecents(readRecents(readJson(RECENT_KEY(arn)))), [arn]);
  const remember = useCallback(
    (kind: RecentKind, name: string, forget = false) =>
      setRecents((r) => {
        const next = forget ? forgetRecent(r, kind, name) : addRecent(r, kind, name);
        if (arn) writeSetting(RECENT_KEY(arn), JSON.stringify(next));
        return next;
      }),
    [arn],
  );

  // The connection ends when the ready tunnel, the chosen user or the cache changes.
  const open_ = session.connection;
  const readyId = connection.ready?.id ?? null;
  const closeSession = session.close;
  useEffect(() => {
    if (open_ && (open_.tunnelId !== readyId || open_.userId !== userId || open_.cacheArn !== arn)) closeSession();
  }, [open_, readyId, userId, arn, closeSession]);

  const chooseUser = (id: string) => {
    setUserId(id);
    if (arn) writeSetting(USER_KEY(arn), id);
  };

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listLoads.begin();
      setBusy('list');
      setErrors((e) => ({ ...e, list: undefined }));
      try {
        const answer = (await valkey.listCaches(profile, region, force)) as CacheList;
        if (!latest()) return;
        setList(answer);
        onContextChange({ resource: m.context, region: answer.region });
      } catch (error) {
        if (latest()) setErrors((e) => ({ ...e, list: errorText(error, m.listFailed) }));
      } finally {
        if (latest()) setBusy(null);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, listLoads],
  );

  useEffect(() => {
    closeSession();
    setTab('overview');
    setVisited(new Set());
    setUserId(null);
    setList(null);
    setSelected(null);
    setDetail(null);
    setUsers(null);
    setErrors({});
    if (profile) void loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const read = useCallback(
    (cache: ValkeyCache, force: boolean) => {
      const describeLatest = describeLoads.begin();
      setBusy('describe');
      setErrors((e) => ({ ...e, describe: undefined }));
      valkey
        .describeCache(profile, answeredRegion, cache.id, cache.kind)
        .then((d) => describeLatest() && setDetail(d as CacheDetail))
        .catch((error) => describeLatest() && setErrors((e) => ({ ...e, describe: errorText(error, m.describeFailed) })))
        .finally(() => describeLatest() && setBusy(null));
      if (cache.userGroupIds.length === 0) return;
      const usersLatest = userLoads.begin();
      valkey
        .listUsers(profile, answeredRegion, cache.userGroupIds, force)
        .then((u) => usersLatest() && setUsers({ arn: cache.arn, users: u as CacheUser[] }))
        .catch((error) => usersLatest() && setUsers({ arn: cache.arn, error: errorText(error, m.usersFailed) }));
    },
    [describeLoads, userLoads, profile, answeredRegion],
  );

  const select = useCallback(
    (cache: ValkeyCache) => {
      if (selected?.arn === cache.arn) return;
      closeSession();
      setTab('overview');
      setVisited(new Set());
      setUserId(null);
      setSelected(cache);
      setDetail(null);
      setUsers(null);
      onContextChange({ resource: cache.id, region: answeredRegion });
      read(cache, false);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, read, answeredRegion, closeSession],
  );
  useOpenRequest(open, list?.caches ?? [], (c) => c.arn, select);

  const refreshCache = () => {
    if (!selected) return;
    setDetail(null);
    setUsers(null);
    read(selected, true);
  };

  const caches = list?.caches ?? null;
  const shown = useMemo(() => filterCaches(caches ?? [], filter), [caches, filter]);

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (errors.list && !caches) listBody = <div style={{ padding: 10 }}><Notice>{errors.list}</Notice></div>;
  else if (!caches) listBody = busy === 'list' ? <LoadingLine label={m.loadingCaches} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (caches.length === 0) listBody = <EmptyState title={m.noCaches} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={cacheKey}
        label={m.paneLabel}
        rowHeight={28}
        itemClassName="valkey__item"
        selected={selected?.arn ?? null}
        onOpen={select}
        itemProps={(c) => ({ 'data-cache': c.id })}
        renderItem={(c) => (
          <>
            <span className="valkey__item-name">{c.id}</span>
            <span className="valkey__note">{listEngine(c)}</span>
            {isServerless(c) ? <StatusChip tone="info">{m.serverless}</StatusChip> : isSharded(c) && <StatusChip tone="info">{m.sharded}</StatusChip>}
            {!isQuietStatus(c.status) && <StatusChip tone={statusTone(c.status)}>{c.status ?? '—'}</StatusChip>}
          </>
        )}
      />
    );

  const sessionBody = (tunnelId: string) => {
    if (!selected) return null;
    if (!user) {
      const usersError = users && users.arn === arn && 'error' in users ? users.error : null;
      return <EmptyState title={sm.chooseUserTitle} description={usersError ?? sm.chooseUserBody} />;
    }
    const c = session.connection;
    if (!c || c.tunnelId !== tunnelId || c.userId !== user.userId || c.cacheArn !== arn) {
      return (
        <div className="valkey__connect">
          <EmptyState
            title={sm.connectTitle(user.userId)}
            description={connectBody(user)}
            action={
              <Button variant="primary" isLoading={session.connecting} onClick={() => void session.connect(tunnelId, arn, user.userId)}>
                {sm.connect}
              </Button>
            }
          />
          {session.connectError && <Notice>{session.connectError}</Notice>}
        </div>
      );
    }
    const shared = { sessionId: c.sessionId, session, user };
    return (
      <div className="valkey__session">
        <WriteConfirm session={session} cacheId={selected.id} user={user} />
        {visited.has('keys') && (
          <div className="valkey__keep" hidden={tab !== 'keys'}>
            <KeysTab
              {...shared}
              cacheId={selected.id}
              visible={active && tab === 'keys'}
              recents={recents}
              onRecent={(p) => remember('keyPattern', p)}
              onForget={(p) => remember('keyPattern', p, true)}
            />
          </div>
        )}
        {visited.has('pubsub') && (
          <div className="valkey__keep" hidden={tab !== 'pubsub'}>
            <PubSubTab {...shared} users={readUsers ?? []} visible={active && tab === 'pubsub'} limits={limits} onLimits={changeLimits} recents={recents} onRecent={remember} />
          </div>
        )}
        {visited.has('streams') && (
          <div className="valkey__keep" hidden={tab !== 'streams'}>
            <StreamsTab {...shared} users={readUsers ?? []} visible={active && tab === 'streams'} limits={limits} onLimits={changeLimits} recents={recents} onRecent={remember} />
          </div>
        )}
      </div>
    );
  };

  let main;
  if (!selected) {
    main = <EmptyState title={m.exploreTitle} description={m.exploreBody} />;
  } else {
    const nodes = nodesText(selected);
    const status = detail?.status ?? selected.status;
    main = (
      <div className="valkey__cache">
        <div className="valkey__head">
          <CopyTitle
            value={selected.id}
            copies={[
              { label: m.arn, value: selected.arn },
              { label: m.primaryEndpoint, value: endpointText(selected.primary) },
              { label: m.readerEndpoint, value: endpointText(selected.reader) },
            ]}
          />
          {status && <StatusChip tone={statusTone(status)}>{status}</StatusChip>}
          <span className="spacer" />
          <IconButton label={m.refreshCache} icon={<RefreshCw size={14} />} busy={busy === 'describe'} onClick={refreshCache} />
        </div>
        <MetricStrip
          items={[
            { label: m.engine, value: engineText(selected) },
            nodes,
            { label: m.clusterMode, value: clusterModeLabel(selected.clusterMode) },
            { label: m.tlsLabel, value: selected.tls ? m.required : m.off, tone: selected.tls ? undefined : 'warning' },
            { label: m.auth, value: authLabel(selected.auth) },
          ]}
        />
        <div className="valkey__tabs" role="tablist" aria-label={sm.tabs}>
          {TABS.map(([id, label]) => (
            <button key={id} type="button" role="tab" className="valkey__tab-button" aria-selected={tab === id} onClick={() => setTab(id)}>
              {label}
            </button>
          ))}
        </div>
        {tab === 'overview' && (
          <div className="valkey__body" role="tabpanel">
            {errors.describe && <div className="valkey__section"><Notice>{errors.describe}</Notice></div>}
            {!detail && !errors.describe && <LoadingLine label={m.readingCache} />}
            {detail && <Overview d={detail} cache={selected} users={users} />}
          </div>
        )}
        {tab !== 'overview' && !canBrowse(selected) && (
          <div className="valkey__body" role="tabpanel">
            <EmptyState title={sm.unsupportedTitle} description={unsupportedText(selected)} />
          </div>
        )}
        {canBrowse(selected) && visited.size > 0 && (
          <div className="valkey__tabpanel" role="tabpanel" hidden={tab === 'overview'}>
            <TunnelGate
              connection={connection}
              copy={gateCopy}
              onOpenTunnels={onOpenTunnels}
              bar={<ConnectionBar users={readUsers} user={user} session={session} onChoose={chooseUser} />}
            >
              {(tunnelId) => sessionBody(tunnelId)}
            </TunnelGate>
          </div>
        )}
      </div>
    );
  }

  return (
    <div className="workspace valkey" data-workspace="valkey">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="valkey-caches"
        left={
          <div className="valkey__list">
            <ResourcePane
              title={m.paneTitle}
              label={m.paneLabel}
              actions={<IconButton label={m.refreshCaches} icon={<RefreshCw size={14} />} busy={busy === 'list'} onClick={() => void loadList(true)} disabled={!profile} />}
              search={<SearchField label={m.filterCaches} value={filter} onChange={setFilter} />}
              scope={<ScopeLine profile={profile} region={answeredRegion} count={caches?.length} />}
            >
              {list && list.notes.length > 0 && <div style={{ padding: '0 10px' }}><Notice tone="warning">{list.notes.join(' ')}</Notice></div>}
              {listBody}
            </ResourcePane>
          </div>
        }
      >
        <div className="valkey__main">{main}</div>
      </SplitPane>
    </div>
  );
}
