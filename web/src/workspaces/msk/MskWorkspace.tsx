import { useState, type ReactNode } from 'react';
import { SplitPane } from '../../components/SplitPane';
import { TunnelGate, type GateCopy } from '../../components/tunnel/TunnelGate';
import { tunnelStateLabel } from '../../components/tunnel/tunnelClient';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { EmptyState } from '../../kit';
import { ClusterListPane } from './ClusterListPane';
import { ClusterView } from './ClusterView';
import { m } from './messages';
import { TopicPane } from './TopicsView';
import { useMskCluster } from './useMskCluster';
import { useMskTabs } from './useMskTabs';
import './msk.css';

// The MSK workspace: the clusters on the left, the chosen cluster's tabs in the middle and an
// opened topic beside them. The Kafka tabs reach the brokers through a tunnel, behind a gate.

const gateCopy: GateCopy = {
  name: m.gateName,
  via: m.gateVia,
  waiting: (t) => m.gateWaiting(t.name, tunnelStateLabel(t.state, t.attempt).toLowerCase()),
  stopped: (t) => m.gateStopped(t.name),
  startTitle: m.gateStartTitle,
  emptyTitle: m.gateEmptyTitle,
  emptyDescription: m.gateEmptyBody,
  readOnly: m.gateReadOnly,
};

export default function MskWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, onOpenTunnels }: WorkspaceProps & { onOpenTunnels?: () => void }) {
  const active = useWorkspaceActive();
  const [filter, setFilter] = useState('');
  const tabs = useMskTabs();
  const cluster = useMskCluster({ profile, region, onContextChange, open }, tabs);
  const { selected, detail, errors, topics, topic, connection } = cluster;

  const gate = (child: (tunnelId: string) => ReactNode) => (
    <TunnelGate connection={connection} copy={gateCopy} onOpenTunnels={onOpenTunnels}>
      {child}
    </TunnelGate>
  );

  // The topic pane opens beside a listed topic of the topics tab.
  const topicShown = !!selected && !!detail && tabs.tab === 'topics' && cluster.topicsSupported && !errors.topics && !!topics && topics.arn === selected.arn && !!topic;

  return (
    <div className="workspace msk" data-workspace="msk">
      <SplitPane leftCollapsed={leftCollapsed} leftPaneId="msk-clusters" left={<ClusterListPane profile={profile} cluster={cluster} filter={filter} onFilter={setFilter} />}>
        <div className="msk__main">
          {selected ? <ClusterView selected={selected} cluster={cluster} tabs={tabs} active={active} gate={gate} /> : <EmptyState title={m.exploreTitle} description={m.exploreBody} />}
          {topicShown && <TopicPane topicDetail={cluster.topicDetail} error={errors.topic} tunnelId={connection.ready?.id ?? null} onClose={() => cluster.setTopic(null)} onBrowse={tabs.browseTopic} />}
        </div>
      </SplitPane>
    </div>
  );
}
