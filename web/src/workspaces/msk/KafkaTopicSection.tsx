import { useEffect } from 'react';
import { errorText } from '../../commands/errorText';
import { Button, LoadingLine, MetricStrip, Notice } from '../../kit';
import { formatBytes, formatInteger } from '../../lib/format';
import { kafka } from './commands';
import type { KafkaConfigEntry } from './kafkaModel';
import { m } from './messages';
import { SettingsTable } from './SettingsTable';
import { useStateFor } from '../../lib/useStateFor';

interface KafkaTopicDetail {
  name: string;
  internal: boolean;
  partitions: { id: number; leader: number | null; replicas: number[]; isr: number[]; offline: boolean; earliest: number; latest: number; messages: number; sizeBytes: number | null }[];
  configs: KafkaConfigEntry[];
  totalMessages: number;
  totalSizeBytes: number | null;
}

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
          <table className="msk__table" aria-label={m.partitionOffsets}>
            <thead>
              <tr><th>{m.colPartition}</th><th>{m.colLeader}</th><th>{m.colEarliest}</th><th>{m.colLatest}</th><th>{m.colMessages}</th><th>{m.colSize}</th><th>{m.colInSync}</th></tr>
            </thead>
            <tbody>
              {detail.partitions.map((p) => (
                <tr key={p.id}>
                  <td>{p.id}</td>
                  <td>{p.offline || p.leader === null ? <span className="tone-danger">{m.offline}</span> : p.leader}</td>
                  <td>{formatInteger(p.earliest)}</td>
                  <td>{formatInteger(p.latest)}</td>
                  <td>{formatInteger(p.messages)}</td>
                  <td>{p.sizeBytes === null ? '—' : formatBytes(p.sizeBytes)}</td>
                  <td>
                    {`${p.isr.length}/${p.replicas.length}`}
                    {p.isr.length < p.replicas.length && <span className="tone-warning">{m.underReplicated}</span>}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <h4>{m.kafkaSettings(detail.configs.length)}</h4>
          <SettingsTable entries={detail.configs} label={m.kafkaSettings(detail.configs.length)} />
        </>
      )}
    </section>
  );
}
