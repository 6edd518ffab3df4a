import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import CopyTitle from '../../controls/CopyTitle';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { DetailGrid, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, Notice, ResourcePane, ScopeLine, SearchField, StatusChip } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { SplitPane } from '../../components/SplitPane';
import { valkey } from './commands';
import { m } from './messages';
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

type UsersState = { arn: string; users: CacheUser[] } | { arn: string; error: string } | null;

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

export default function ValkeyWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps & { onOpenTunnels?: () => void }) {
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
      setSelected(cache);
      setDetail(null);
      setUsers(null);
      onContextChange({ resource: cache.id, region: answeredRegion });
      read(cache, false);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, read, answeredRegion],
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
      <div className="resource-list" role="listbox" aria-label={m.paneLabel}>
        {shown.map((c) => (
          <div key={c.arn} role="option" tabIndex={0} className="valkey__item" data-cache={c.id} aria-selected={selected?.arn === c.arn} onClick={() => select(c)} onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && select(c)}>
            <span className="valkey__item-name">{c.id}</span>
            <span className="valkey__note">{listEngine(c)}</span>
            {isServerless(c) ? <StatusChip tone="info">{m.serverless}</StatusChip> : isSharded(c) && <StatusChip tone="info">{m.sharded}</StatusChip>}
            {!isQuietStatus(c.status) && <StatusChip tone={statusTone(c.status)}>{c.status ?? '—'}</StatusChip>}
          </div>
        ))}
      </div>
    );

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
        <div className="valkey__body">
          {errors.describe && <div className="valkey__section"><Notice>{errors.describe}</Notice></div>}
          {!detail && !errors.describe && <LoadingLine label={m.readingCache} />}
          {detail && <Overview d={detail} cache={selected} users={users} />}
        </div>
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
