import { RefreshCw } from 'lucide-react';
import type { ReactNode } from 'react';
import CopyTitle from '../../controls/CopyTitle';
import { IconButton, LoadingLine, MetricStrip, Notice, SegmentedControl, StatusChip } from '../../kit';
import { AwsBrokers, ConfigurationSection, Connect, OperationsSection, Overview } from './ClusterSections';
import { GroupsView } from './GroupsView';
import { KafkaBrokers } from './KafkaBrokers';
import { MessagesView } from './MessagesView';
import { m } from './messages';
import { brokersText, clientAuthText, clusterStateTone, headerBootstrap, stateWords, storageText, transitText, type MskClusterSummary } from './mskModel';
import { TopicsSection } from './TopicsView';
import type { MskCluster } from './useMskCluster';
import type { MskTabs, Tab } from './useMskTabs';

// The chosen cluster: its head and figures, its tabs, and the Kafka tabs kept mounted once visited.

const TABS: [Tab, string][] = [
  ['overview', m.tabOverview],
  ['brokers', m.tabBrokers],
  ['topics', m.tabTopics],
  ['connect', m.tabConnect],
  ['configuration', m.tabConfiguration],
  ['operations', m.tabOperations],
  ['messages', m.tabMessages],
  ['groups', m.tabGroups],
];

export function ClusterView({ selected, cluster, tabs, active, gate }: {
  selected: MskClusterSummary;
  cluster: MskCluster;
  tabs: MskTabs;
  active: boolean;
  /** Shows its child once the cluster's Kafka tunnel is up, and what to do about it until then. */
  gate: (child: (tunnelId: string) => ReactNode) => ReactNode;
}) {
  const { detail, busy, errors, topics, topic, connection } = cluster;
  const { tab, setTab, brokerSource, setBrokerSource, visited, browse } = tabs;
  const c = detail;
  const boot = c ? headerBootstrap(c.bootstrap) : null;
  const p = c?.provisioned ?? null;
  const configDisabled = !p;
  let body = null;
  if (c) {
    if (tab === 'overview') body = <Overview c={c} />;
    else if (tab === 'brokers')
      body = (
        <div className="msk__section">
          <SegmentedControl
            label={m.brokerSource}
            value={brokerSource}
            onChange={setBrokerSource}
            options={[
              { value: 'aws', label: m.awsApi, title: m.awsApiTitle },
              { value: 'kafka', label: m.kafka, title: m.kafkaTitle },
            ]}
          />
          {brokerSource === 'aws' ? <AwsBrokers c={c} /> : gate((id) => <KafkaBrokers key={id} tunnelId={id} />)}
        </div>
      );
    else if (tab === 'topics')
      body = (
        <TopicsSection
          c={c}
          supported={cluster.topicsSupported}
          error={errors.topics}
          onRetry={cluster.retryTopics}
          topics={topics && topics.arn === selected.arn ? topics : null}
          filter={tabs.topicFilter}
          onFilter={tabs.setTopicFilter}
          internal={tabs.internalTopics}
          onInternal={tabs.setInternalTopics}
          refreshing={busy === 'topics'}
          onRefresh={() => cluster.loadTopics(true)}
          topic={topic}
          onOpen={cluster.openTopic}
        />
      );
    else if (tab === 'connect') body = <Connect c={c} />;
    else if (tab === 'configuration') body = <ConfigurationSection c={c} configuration={cluster.configuration} error={errors.configuration} onRevision={cluster.readConfiguration} />;
    else if (tab === 'operations') body = <OperationsSection list={cluster.operations && cluster.operations.arn === selected.arn ? cluster.operations.list : null} error={errors.operations} />;
  }
  const kafkaKey = `${selected.arn}|${connection.ready?.id ?? ''}`;
  return (
    <div className="msk__cluster">
      <div className="msk__head">
        <CopyTitle
          value={selected.name}
          copies={[
            { label: m.arn, value: selected.arn },
            { label: m.bootstrapCopy(boot?.auth ?? ''), value: boot?.brokers },
            { label: m.zookeeperConnect, value: p?.zookeeperConnect },
          ]}
        />
        <StatusChip tone={clusterStateTone(c?.state ?? selected.state)}>{stateWords(c?.state ?? selected.state)}</StatusChip>
        <span className="spacer" />
        <IconButton label={m.refreshCluster} icon={<RefreshCw size={14} />} busy={busy === 'describe'} onClick={cluster.refreshCluster} />
      </div>
      {errors.describe && <Notice>{errors.describe}</Notice>}
      {!c && busy === 'describe' && <LoadingLine label={m.readingCluster} />}
      {c && (
        <>
          <MetricStrip
            items={[
              { label: m.type, value: c.kind === 'serverless' ? m.serverless : m.provisioned },
              { label: m.kafka, value: c.kafkaVersion ?? '—' },
              { label: m.brokers, value: brokersText(p?.brokerCount ?? c.brokerCount, p?.instanceType ?? c.instanceType) },
              { label: m.storage, value: storageText(p) },
              { label: m.auth, value: clientAuthText(c) },
              { label: m.inTransit, value: transitText(p?.encryptionInTransit) },
              { label: m.monitoring, value: stateWords(p?.enhancedMonitoring) },
            ]}
          />
          {c.stateMessage && <Notice tone="warning">{c.stateMessage}</Notice>}
          <div className="msk__tabs" role="tablist" aria-label={m.tabs}>
            {TABS.map(([id, label]) => (
              <button key={id} type="button" role="tab" className="msk__tab" aria-selected={tab === id} disabled={id === 'configuration' && configDisabled} onClick={() => setTab(id)}>
                {label}
              </button>
            ))}
          </div>
          <div className="msk__tabpanel" role="tabpanel">
            {body}
            {(visited.has('messages') || tab === 'messages') && (
              <div className="msk__keep" hidden={tab !== 'messages'}>
                {gate((id) => <MessagesView key={kafkaKey} tunnelId={id} active={active && tab === 'messages'} browse={browse} />)}
              </div>
            )}
            {(visited.has('groups') || tab === 'groups') && (
              <div className="msk__keep" hidden={tab !== 'groups'}>
                {gate((id) => <GroupsView key={kafkaKey} tunnelId={id} active={active && tab === 'groups'} />)}
              </div>
            )}
          </div>
        </>
      )}
    </div>
  );
}
