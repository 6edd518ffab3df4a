import { RefreshCw } from 'lucide-react';
import { Button, ColumnList, DetailGrid, EmptyState, IconButton, LoadingLine, Notice, SearchField, type ListColumn } from '../../kit';
import { topicsUnavailableReason } from './commands';
import { KafkaTopicSection } from './KafkaTopicSection';
import { m } from './messages';
import { MSK_ROW } from './mskLists';
import { inSyncText, stateWords, visibleTopics, type MskClusterDetail, type MskTopic, type MskTopicDetail } from './mskModel';

// The topics tab as the MSK API lists them, and the pane of the topic opened from it. The topics
// and a topic's partitions are lists that draw only the rows in view.

const topicKey = (t: MskTopic) => t.name;
const topicColumns: readonly ListColumn<MskTopic>[] = [
  { label: m.colTopic, cell: (t) => t.name, className: 'mono', title: (t) => t.name },
  { label: m.colPartitions, cell: (t) => t.partitionCount ?? '—' },
  { label: m.colReplication, cell: (t) => t.replicationFactor ?? '—' },
  { label: m.colOutOfSync, cell: (t) => t.outOfSyncReplicas ?? '—', className: (t) => ((t.outOfSyncReplicas ?? 0) > 0 ? 'tone-warning' : undefined) },
];

type Partition = MskTopicDetail['partitions'][number];
const partitionKey = (x: Partition) => String(x.partition);
const partitionColumns: readonly ListColumn<Partition>[] = [
  { label: m.colPartition, cell: (x) => x.partition },
  { label: m.colLeader, cell: (x) => x.leader ?? '—' },
  { label: m.colReplicas, cell: (x) => x.replicas.join(', ') },
  {
    label: m.colInSync,
    cell: (x) => {
      const sync = inSyncText(x.isr, x.replicas);
      return (
        <>
          {sync.text}
          {sync.short && <span className="tone-warning">{m.underReplicated}</span>}
        </>
      );
    },
  },
];

export function TopicsSection({ c, supported, error, onRetry, topics, filter, onFilter, internal, onInternal, refreshing, onRefresh, topic, onOpen }: {
  c: MskClusterDetail;
  supported: boolean;
  error?: string;
  onRetry: () => void;
  /** The open cluster's topics, null until they are listed. */
  topics: { topics: MskTopic[]; truncated: boolean } | null;
  filter: string;
  onFilter: (text: string) => void;
  internal: boolean;
  onInternal: (shown: boolean) => void;
  refreshing: boolean;
  onRefresh: () => void;
  topic: string | null;
  onOpen: (name: string) => void;
}) {
  const visible = visibleTopics(topics?.topics ?? [], filter, internal);
  if (!supported) return <EmptyState title={m.topicsUnavailable} description={{ serverless: m.topicsServerless, oldKafka: m.topicsOldKafka, unknownVersion: m.topicsUnknownVersion }[topicsUnavailableReason(c)]} />;
  if (error) return <div className="msk__section"><Notice>{error}</Notice><Button onClick={onRetry}>{m.tryAgain}</Button></div>;
  if (!topics) return <LoadingLine label={m.loadingTopics} />;
  return (
    <div className="msk__section msk__fill">
      <div className="msk__toolbar">
        <SearchField label={m.filterTopics} value={filter} onChange={onFilter} />
        <label className="msk__check">
          <input type="checkbox" checked={internal} onChange={(e) => onInternal(e.target.checked)} />
          {m.internalTopics}
        </label>
        <span className="msk__note">{topics.truncated ? m.firstTopics(topics.topics.length) : m.topicsRefreshNote}</span>
        <span className="spacer" />
        <IconButton label={m.refreshTopics} icon={<RefreshCw size={14} />} busy={refreshing} onClick={onRefresh} />
      </div>
      <ColumnList items={visible} itemKey={topicKey} columns={topicColumns} label={m.topicsTable} rowHeight={MSK_ROW} className="msk__table msk__rows msk__topics-list" selected={topic} onOpen={(t) => onOpen(t.name)} itemProps={(t) => ({ 'data-topic': t.name })} />
    </div>
  );
}

export function TopicPane({ topicDetail, error, tunnelId, onClose, onBrowse }: { topicDetail: MskTopicDetail | null; error?: string; tunnelId: string | null; onClose: () => void; onBrowse: (topic: string) => void }) {
  return (
    <aside className="msk__topic-pane" aria-label={m.topicPane}>
      <div className="msk__toolbar">
        <strong>{m.topicPane}</strong>
        <span className="spacer" />
        <Button variant="ghost" onClick={onClose}>{m.closeTopic}</Button>
      </div>
      {error && <Notice>{error}</Notice>}
      {!topicDetail && !error && <LoadingLine label={m.readingTopic} />}
      {topicDetail && (
        <div className="msk__section">
          <h3 className="mono">{topicDetail.name}</h3>
          <DetailGrid
            columns={2}
            items={[
              { label: m.status, value: stateWords(topicDetail.status) },
              { label: m.partitions, value: String(topicDetail.partitionCount ?? '—') },
              { label: m.replicationFactor, value: String(topicDetail.replicationFactor ?? '—') },
              { label: m.arn, value: topicDetail.arn ?? '—', mono: true },
            ]}
          />
          {tunnelId && <KafkaTopicSection tunnelId={tunnelId} topic={topicDetail.name} onBrowse={onBrowse} />}
          <h4>{m.settings(topicDetail.configs.length)}</h4>
          {topicDetail.configs.length === 0 ? (
            <p className="msk__note">{m.noSettings}</p>
          ) : (
            <dl className="msk__pairs">
              {topicDetail.configs.map(([k, v]) => (
                <div key={k}><dt className="mono">{k}</dt><dd className="mono">{v || '—'}</dd></div>
              ))}
            </dl>
          )}
          <h4>{m.partitions}</h4>
          {topicDetail.partitionsTruncated && <Notice tone="warning">{m.firstPartitions(topicDetail.partitions.length)}</Notice>}
          <ColumnList items={topicDetail.partitions} itemKey={partitionKey} columns={partitionColumns} label={m.partitions} role="list" rowHeight={MSK_ROW} className="msk__table msk__rows msk__partitions-list" />
        </div>
      )}
    </aside>
  );
}
