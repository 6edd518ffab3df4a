import { useEffect } from 'react';
import { errorText } from '../../commands/errorText';
import { Button, ColumnList, LoadingLine, MetricStrip, Notice, type ListColumn } from '../../kit';
import { formatBytes, formatInteger } from '../../lib/format';
import { kafka } from './commands';
import type { KafkaConfigEntry } from './kafkaModel';
import { m } from './messages';
import { MSK_ROW } from './mskLists';
import { SettingsTable } from './SettingsTable';
import { useStateFor } from '../../lib/useStateFor';

type PartitionOffsets = { id: number; leader: number | null; replicas: number[]; isr: number[]; offline: boolean; earliest: number; latest: number; messages: number; sizeBytes: number | null };

interface KafkaTopicDetail {
  name: string;
  internal: boolean;
  partitions: PartitionOffsets[];
  configs: KafkaConfigEntry[];
  totalMessages: number;
  totalSizeBytes: number | null;
}

const partitionKey = (p: PartitionOffsets) => String(p.id);
const offsetColumns: readonly ListColumn<PartitionOffsets>[] = [
  { label: m.colPartition, cell: (p) => p.id },
  { label: m.colLeader, cell: (p) => (p.offline || p.leader === null ? <span className="tone-danger">{m.offline}</span> : p.leader) },
  { label: m.colEarliest, cell: (p) => formatInteger(p.earliest) },
  { label: m.colLatest, cell: (p) => formatInteger(p.latest) },
  { label: m.colMessages, cell: (p) => formatInteger(p.messages) },
  { label: m.colSize, cell: (p) => (p.sizeBytes === null ? '—' : formatBytes(p.sizeBytes)) },
  {
    label: m.colInSync,
    cell: (p) => (
      <>
        {`${p.isr.length}/${p.replicas.length}`}
        {p.isr.length < p.replicas.length && <span className="tone-warning">{m.underReplicated}</span>}
      </>
    ),
  },
];

// What Kafka itself says about a topic: its partition offsets, sizes and settings.
export function KafkaTopicSection({ tunnelId, topic, onBrowse }: { tunnelId: string; topic: string; onBrowse: (topic: string) => void }) {
  const [read, setRead] = useStateFor<{ detail: KafkaTopicDetail | null; error: string | null }>(`${tunnelId}\n${topic}`);
  useEffect(() => {
    let live = true;
    setRead(null);
    kafka
      .topicDetail(tunnelId, topic)
      .then((d) => live && setRead({ detail: d as KafkaTopicDetail, error: null }))
      .catch((e) => live && setRead({ detail: null, error: errorText(e, m.kafkaTopicFailed) }));
    return () => {
      live = false;
    };
  }, [tunnelId, topic, setRead]);
  const detail = read?.detail ?? null;
  const error = read?.error ?? null;

  return (
    <section className="msk__subsection" aria-label={m.messagesKafka}>
      <div className="msk__toolbar">
        <h3>{m.messagesKafka}</h3>
        <span className="spacer" />
        <Button title={m.browseTitle} onClick={() => onBrowse(topic)}>{m.browseMessages}</Button>
      </div>
      {error && <Notice>{error}</Notice>}
      {!detail && !error && <LoadingLine label={m.readingOffsets} />}
      {detail && (
        <>
          <MetricStrip
            items={[
              { label: m.totalMessages, value: formatInteger(detail.totalMessages) },
              detail.totalSizeBytes === null
                ? { label: m.sizeOnDisk, value: m.notPermitted, title: m.notPermittedTitle }
                : { label: m.sizeOnDisk, value: formatBytes(detail.totalSizeBytes) },
              { label: m.internal, value: detail.internal ? m.yes : m.no },
            ]}
          />
          <h4>{m.partitionOffsets}</h4>
          <ColumnList items={detail.partitions} itemKey={partitionKey} columns={offsetColumns} label={m.partitionOffsets} role="list" rowHeight={MSK_ROW} className="msk__table msk__rows msk__offsets-list" />
          <h4>{m.kafkaSettings(detail.configs.length)}</h4>
          <SettingsTable entries={detail.configs} label={m.kafkaSettings(detail.configs.length)} />
        </>
      )}
    </section>
  );
}
