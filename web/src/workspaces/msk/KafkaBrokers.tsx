import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useRowKeys } from '../../components/table/useRowKeys';
import { errorText } from '../../commands/errorText';
import { EmptyState, IconButton, LoadingLine, MetricStrip, Notice, StatusChip } from '../../kit';
import { formatInteger } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { kafka } from './commands';
import type { KafkaConfigEntry } from './kafkaModel';
import { m } from './messages';
import { SettingsTable } from './SettingsTable';
import { useStateFor } from '../../lib/useStateFor';

interface KafkaBroker {
  id: number;
  host: string;
  port: number;
  rack: string | null;
  controller: boolean;
}

export interface KafkaClusterOverview {
  clusterId: string | null;
  controllerId: number | null;
  brokers: KafkaBroker[];
  topicCount: number;
  partitionCount: number;
  underReplicatedPartitions: number;
  offlinePartitions: number;
}

// What the brokers themselves report, and one broker's settings.
export function KafkaBrokers({ tunnelId }: { tunnelId: string }) {
  const [overview, setOverview] = useState<KafkaClusterOverview | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [brokerId, setBrokerId] = useState<number | null>(null);
  const [shown, setShown] = useStateFor<{ configs: KafkaConfigEntry[] | null; error: string | null }>(`${tunnelId}\n${brokerId}`);
  const requests = useLatestRequest();
  const configRequests = useLatestRequest();

  const load = useCallback(async () => {
    const latest = requests.begin();
    setLoading(true);
    setError(null);
    try {
      const o = (await kafka.overview(tunnelId)) as KafkaClusterOverview;
      if (!latest()) return;
      setOverview(o);
      setBrokerId((current) => (current !== null && o.brokers.some((b) => b.id === current) ? current : (o.brokers.find((b) => b.controller) ?? o.brokers[0])?.id ?? null));
    } catch (e) {
      if (latest()) setError(errorText(e, m.brokersFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  }, [tunnelId, requests]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    if (brokerId === null) return;
    const latest = configRequests.begin();
    setShown(null);
    kafka
      .brokerConfigs(tunnelId, brokerId)
      .then((c) => latest() && setShown({ configs: c as KafkaConfigEntry[], error: null }))
      .catch((e) => latest() && setShown({ configs: null, error: errorText(e, m.brokerSettingsFailed) }));
  }, [tunnelId, brokerId, configRequests, setShown]);

  const brokers = overview?.brokers ?? [];
  const keys = useRowKeys({ count: brokers.length, label: m.kafkaBrokersTable, selected: brokers.findIndex((b) => b.id === brokerId), onOpen: (i) => setBrokerId(brokers[i].id) });
  if (!overview) return loading ? <LoadingLine label={m.askingBrokers} /> : error ? <Notice>{error}</Notice> : null;
  return (
    <div className="msk__section">
      {error && <Notice>{error}</Notice>}
      <MetricStrip
        items={[
          { label: m.clusterId, value: overview.clusterId ?? '—' },
          { label: m.controller, value: overview.controllerId ?? '—' },
          { label: m.topics, value: formatInteger(overview.topicCount) },
          { label: m.partitions, value: formatInteger(overview.partitionCount) },
          { label: m.underReplicatedCount, value: formatInteger(overview.underReplicatedPartitions), tone: overview.underReplicatedPartitions ? 'warning' : undefined },
          { label: m.offline, value: formatInteger(overview.offlinePartitions), tone: overview.offlinePartitions ? 'danger' : undefined },
        ]}
      />
      {overview.brokers.length === 0 ? (
        <EmptyState title={m.noKafkaBrokersTitle} description={m.noKafkaBrokersBody} />
      ) : (
        <>
          <div className="msk__toolbar">
            <strong>{m.kafkaBrokersTable}</strong>
            <span className="spacer" />
            <IconButton label={m.refreshBrokers} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void load()} />
          </div>
          <table className="msk__table" {...keys.tableProps}>
            <thead>
              <tr><th>{m.colBroker}</th><th>{m.colHost}</th><th>{m.colPort}</th><th>{m.colRack}</th><th>{m.colController}</th></tr>
            </thead>
            <tbody>
              {brokers.map((b, i) => (
                <tr key={b.id} aria-selected={b.id === brokerId} {...keys.rowProps(i)}>
                  <td>{b.id}</td>
                  <td className="mono">{b.host}</td>
                  <td>{b.port}</td>
                  <td>{b.rack ?? '—'}</td>
                  <td>{b.controller && <StatusChip tone="info">{m.colController}</StatusChip>}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {brokerId !== null && (
            <section className="msk__subsection" aria-label={m.brokerSettings(brokerId)}>
              <h3>{m.brokerSettings(brokerId)}</h3>
              {shown?.error ? <Notice>{shown.error}</Notice> : shown?.configs ? <SettingsTable entries={shown.configs} label={m.brokerSettings(brokerId)} /> : <LoadingLine label={m.readingBrokerSettings} />}
            </section>
          )}
        </>
      )}
    </div>
  );
}
