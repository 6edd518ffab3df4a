import { useCallback, useEffect, useRef, useState } from 'react';
import { useRowKeys } from '../../components/table/useRowKeys';
import { errorText } from '../../commands/errorText';
import { ResizablePanel } from '../../components/ResizablePanel';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { Button, DetailGrid, EmptyState, LoadingLine, Notice, SearchField, StatusChip } from '../../kit';
import { formatInteger } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { kafka } from './commands';
import { assignmentsText, filterGroups, groupStateTone } from './kafkaModel';
import { m } from './messages';

interface GroupSummary {
  groupId: string;
  state: string;
  protocolType: string;
  members: number;
  topics: string[] | number;
  totalLag: number | null;
}

interface GroupDetail {
  groupId: string;
  state: string;
  protocolType: string;
  protocol: string;
  coordinator: number;
  members: { memberId: string; clientId: string; host: string; assignments: { topic: string; partitions: number[] }[] }[];
  offsets: { topic: string; partition: number; committed: number | null; latest: number; lag: number | null }[];
}

function GroupPane({ tunnelId, groupId, reload, onClose }: { tunnelId: string; groupId: string; reload: number; onClose: () => void }) {
  const [detail, setDetail] = useState<GroupDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  const requests = useLatestRequest();
  useEffect(() => {
    const latest = requests.begin();
    setError(null);
    kafka
      .groupDetail(tunnelId, groupId)
      .then((d) => latest() && setDetail(d as GroupDetail))
      .catch((e) => latest() && setError(errorText(e, m.groupFailed)));
  }, [tunnelId, groupId, reload, requests]);
  const totalLag = detail?.offsets.reduce((n, o) => n + (o.lag ?? 0), 0) ?? 0;
  return (
    <ResizablePanel storageKey="calderix.kafka.groupPaneWidth" defaultWidth={480} label={m.groupPane}>
      <aside className="msk__pane" aria-label={m.groupPane}>
        <div className="msk__toolbar">
          <strong>{m.groupPane}</strong>
          <span className="spacer" />
          <Button variant="ghost" onClick={onClose}>{m.closeGroup}</Button>
        </div>
        <div className="mono msk__pane-title">{groupId}</div>
        {error && <Notice>{error}</Notice>}
        {!detail && !error && <LoadingLine label={m.readingGroup} />}
        {detail && (
          <>
            <DetailGrid
              columns={2}
              items={[
                { label: m.state, value: <StatusChip tone={groupStateTone(detail.state)}>{detail.state}</StatusChip> },
                { label: m.totalLag, value: formatInteger(totalLag) },
                { label: m.protocolType, value: detail.protocolType || '—' },
                { label: m.assignor, value: detail.protocol || '—' },
                { label: m.coordinator, value: m.coordinatorText(detail.coordinator) },
              ]}
            />
            <h4>{m.members(detail.members.length)}</h4>
            {detail.members.length === 0 ? (
              <p className="msk__note">{m.noMembers}</p>
            ) : (
              <table className="msk__table" aria-label={m.members(detail.members.length)}>
                <thead><tr><th>{m.colClient}</th><th>{m.colHost}</th><th>{m.colAssignments}</th><th>{m.colMemberId}</th></tr></thead>
                <tbody>
                  {detail.members.map((x) => (
                    <tr key={x.memberId}><td>{x.clientId}</td><td className="mono">{x.host}</td><td>{assignmentsText(x.assignments)}</td><td className="mono">{x.memberId}</td></tr>
                  ))}
                </tbody>
              </table>
            )}
            <h4>{m.offsetsAndLag(detail.offsets.length)}</h4>
            {detail.offsets.length === 0 ? (
              <p className="msk__note">{m.noOffsets}</p>
            ) : (
              <table className="msk__table" aria-label={m.offsetsAndLag(detail.offsets.length)}>
                <thead><tr><th>{m.colTopic}</th><th>{m.colPartition}</th><th>{m.colCommitted}</th><th>{m.colLatest}</th><th>{m.colLag}</th></tr></thead>
                <tbody>
                  {detail.offsets.map((o) => (
                    <tr key={`${o.topic}:${o.partition}`}>
                      <td>{o.topic}</td>
                      <td>{o.partition}</td>
                      <td>{o.committed === null ? <span title={m.noneTitle}><StatusChip tone="muted">{m.none}</StatusChip></span> : formatInteger(o.committed)}</td>
                      <td>{formatInteger(o.latest)}</td>
                      <td className={o.lag ? 'tone-warning' : undefined}>{o.lag === null ? '—' : formatInteger(o.lag)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </>
        )}
      </aside>
    </ResizablePanel>
  );
}

// The consumer groups of the cluster with their lag, and one group's members and offsets.
export function GroupsView({ tunnelId, active }: { tunnelId: string; active: boolean }) {
  const [groups, setGroups] = useState<GroupSummary[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [openGroup, setOpenGroup] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const requests = useLatestRequest();
  const started = useRef(false);

  const load = useCallback(
    async (force: boolean) => {
      const latest = requests.begin();
      setLoading(true);
      setError(null);
      try {
        const g = (await kafka.listGroups(tunnelId, force)) as GroupSummary[];
        if (latest()) setGroups(g);
      } catch (e) {
        if (latest()) setError(errorText(e, m.groupsFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    [tunnelId, requests],
  );

  useEffect(() => {
    if (active && !started.current) {
      started.current = true;
      void load(false);
    }
  }, [active, load]);

  const refresh = useCallback(() => {
    void load(true);
    setReload((n) => n + 1);
  }, [load]);
  const [interval, setIntervalValue] = useAutoRefresh('kafka-groups', refresh, active);

  const shown = filterGroups(groups ?? [], filter);
  const keys = useRowKeys({ count: shown.length, label: m.groupsTable, selected: shown.findIndex((g) => g.groupId === openGroup), onOpen: (i) => setOpenGroup(shown[i].groupId) });
  let body;
  if (!groups) body = loading ? <LoadingLine label={m.loadingGroups} /> : null;
  else if (groups.length === 0) body = <EmptyState title={m.noGroupsTitle} description={m.noGroupsBody} />;
  else
    body = (
      <table className="msk__table" {...keys.tableProps}>
        <thead><tr><th>{m.colGroup}</th><th>{m.colState}</th><th>{m.colMembers}</th><th>{m.colTopics}</th><th>{m.colTotalLag}</th></tr></thead>
        <tbody>
          {shown.map((g, i) => (
            <tr key={g.groupId} aria-selected={g.groupId === openGroup} {...keys.rowProps(i)}>
              <td className="mono">{g.groupId}</td>
              <td><StatusChip tone={groupStateTone(g.state)}>{g.state}</StatusChip></td>
              <td>{formatInteger(g.members)}</td>
              <td>{formatInteger(Array.isArray(g.topics) ? g.topics.length : g.topics)}</td>
              <td className={g.totalLag ? 'tone-warning' : undefined}>{g.totalLag === null ? '—' : formatInteger(g.totalLag)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    );
  return (
    <div className="msk__split">
      <div className="msk__section msk__grow">
        <div className="msk__toolbar">
          <SearchField label={m.filterGroups} value={filter} onChange={setFilter} />
          {groups && <span className="msk__note">{m.groupsCount(groups.length)}</span>}
          <span className="spacer" />
          <RefreshControl label={m.refreshGroups} onRefresh={refresh} busy={loading} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshGroupsHint} />
        </div>
        {error && <Notice>{error}</Notice>}
        {body}
      </div>
      {openGroup && <GroupPane key={openGroup} tunnelId={tunnelId} groupId={openGroup} reload={reload} onClose={() => setOpenGroup(null)} />}
    </div>
  );
}
