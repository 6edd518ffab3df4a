import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { ResizablePanel } from '../../components/ResizablePanel';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { Button, ColumnList, DetailGrid, EmptyState, LoadingLine, Notice, SearchField, StatusChip, type ListColumn } from '../../kit';
import { formatInteger } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { kafka } from './commands';
import { assignmentsText, filterGroups, groupStateTone } from './kafkaModel';
import { m } from './messages';
import { MSK_ROW } from './mskLists';

interface GroupSummary {
  groupId: string;
  state: string;
  protocolType: string;
  members: number;
  topics: string[] | number;
  totalLag: number | null;
}

type Member = { memberId: string; clientId: string; host: string; assignments: { topic: string; partitions: number[] }[] };
type PartitionLag = { topic: string; partition: number; committed: number | null; latest: number; lag: number | null };

interface GroupDetail {
  groupId: string;
  state: string;
  protocolType: string;
  protocol: string;
  coordinator: number;
  members: Member[];
  offsets: PartitionLag[];
}

// The groups, a group's members and its offsets are lists that draw only the rows in view.

const groupKey = (g: GroupSummary) => g.groupId;
const groupColumns: readonly ListColumn<GroupSummary>[] = [
  { label: m.colGroup, cell: (g) => g.groupId, className: 'mono', title: (g) => g.groupId },
  { label: m.colState, cell: (g) => <StatusChip tone={groupStateTone(g.state)}>{g.state}</StatusChip> },
  { label: m.colMembers, cell: (g) => formatInteger(g.members) },
  { label: m.colTopics, cell: (g) => formatInteger(Array.isArray(g.topics) ? g.topics.length : g.topics) },
  { label: m.colTotalLag, cell: (g) => (g.totalLag === null ? '—' : formatInteger(g.totalLag)), className: (g) => (g.totalLag ? 'tone-warning' : undefined) },
];

const memberKey = (x: Member) => x.memberId;
const memberColumns: readonly ListColumn<Member>[] = [
  { label: m.colClient, cell: (x) => x.clientId },
  { label: m.colHost, cell: (x) => x.host, className: 'mono' },
  { label: m.colAssignments, cell: (x) => assignmentsText(x.assignments) },
  { label: m.colMemberId, cell: (x) => x.memberId, className: 'mono' },
];

const offsetKey = (o: PartitionLag) => `${o.topic}:${o.partition}`;
const offsetColumns: readonly ListColumn<PartitionLag>[] = [
  { label: m.colTopic, cell: (o) => o.topic },
  { label: m.colPartition, cell: (o) => o.partition },
  {
    label: m.colCommitted,
    cell: (o) =>
      o.committed === null ? (
        <span title={m.noneTitle}>
          <StatusChip tone="muted">{m.none}</StatusChip>
        </span>
      ) : (
        formatInteger(o.committed)
      ),
  },
  { label: m.colLatest, cell: (o) => formatInteger(o.latest) },
  { label: m.colLag, cell: (o) => (o.lag === null ? '—' : formatInteger(o.lag)), className: (o) => (o.lag ? 'tone-warning' : undefined) },
];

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
              <ColumnList items={detail.members} itemKey={memberKey} columns={memberColumns} label={m.members(detail.members.length)} role="list" rowHeight={MSK_ROW} className="msk__table msk__rows msk__members-list" />
            )}
            <h4>{m.offsetsAndLag(detail.offsets.length)}</h4>
            {detail.offsets.length === 0 ? (
              <p className="msk__note">{m.noOffsets}</p>
            ) : (
              <ColumnList items={detail.offsets} itemKey={offsetKey} columns={offsetColumns} label={m.offsetsAndLag(detail.offsets.length)} role="list" rowHeight={MSK_ROW} className="msk__table msk__rows msk__lag-list" />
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
  let body;
  if (!groups) body = loading ? <LoadingLine label={m.loadingGroups} /> : null;
  else if (groups.length === 0) body = <EmptyState title={m.noGroupsTitle} description={m.noGroupsBody} />;
  else
    body = (
      <ColumnList items={shown} itemKey={groupKey} columns={groupColumns} label={m.groupsTable} rowHeight={MSK_ROW} className="msk__table msk__rows msk__groups-list" selected={openGroup} onOpen={(g) => setOpenGroup(g.groupId)} itemProps={(g) => ({ 'data-group': g.groupId })} />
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
