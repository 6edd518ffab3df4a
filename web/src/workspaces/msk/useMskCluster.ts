import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { useTunnelConnection, type TunnelConnection } from '../../components/tunnel/tunnelConnection';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { msk, mskSupportsTopicApi } from './commands';
import { m } from './messages';
import type { MskClusterDetail, MskClusterSummary, MskConfiguration, MskOperation, MskTopic, MskTopicDetail } from './mskModel';
import type { MskTabs } from './useMskTabs';

// What the MSK workspace reads from the MSK API for one profile and region: the cluster list, the
// chosen cluster's description, topics, configuration and operations, and the Kafka connection
// of the chosen cluster. One load runs at a time; each tab loads what it shows on first view.

export type Section = 'list' | 'describe' | 'topics' | 'topic' | 'configuration' | 'operations';

export function useMskCluster({ profile, region = '', onContextChange, open }: Pick<WorkspaceProps, 'profile' | 'region' | 'onContextChange' | 'open'>, tabs: MskTabs) {
  const [list, setList] = useState<{ clusters: MskClusterSummary[]; region: string } | null>(null);
  const [selected, setSelected] = useState<MskClusterSummary | null>(null);
  const [detail, setDetail] = useState<MskClusterDetail | null>(null);
  const [busy, setBusy] = useState<Section | null>(null);
  const [errors, setErrors] = useState<Partial<Record<Section, string>>>({});
  const [topics, setTopics] = useState<{ arn: string; topics: MskTopic[]; truncated: boolean } | null>(null);
  const [topic, setTopic] = useState<string | null>(null);
  const [topicDetail, setTopicDetail] = useState<MskTopicDetail | null>(null);
  const [configuration, setConfiguration] = useState<MskConfiguration | null>(null);
  const [operations, setOperations] = useState<{ arn: string; list: MskOperation[] } | null>(null);
  const { tab, setTab } = tabs;
  const loads = useLatestRequest();
  const answeredRegion = list?.region || region;
  const arn = selected?.arn ?? '';
  const connection: TunnelConnection = useTunnelConnection('msk', arn, 'calderix.msk.tunnel.');

  // Every MSK API load goes through here: a newer load voids the answer of an older one.
  const load = useCallback(
    async <T,>(section: Section, call: () => Promise<unknown>, apply: (answer: T) => void, fallback: string) => {
      const latest = loads.begin();
      setBusy(section);
      setErrors((e) => ({ ...e, [section]: undefined }));
      try {
        const answer = (await call()) as T;
        if (latest()) apply(answer);
      } catch (error) {
        if (latest()) setErrors((e) => ({ ...e, [section]: errorText(error, fallback) }));
      } finally {
        if (latest()) setBusy(null);
      }
    },
    [loads],
  );

  const clearCluster = () => {
    setDetail(null);
    setTopics(null);
    setTopic(null);
    setTopicDetail(null);
    setConfiguration(null);
    setOperations(null);
    setErrors({});
    tabs.clearCluster();
  };

  const loadList = useCallback(
    (force: boolean) => {
      if (!profile) return;
      void load<{ clusters: MskClusterSummary[]; region: string }>('list', () => msk.listClusters(profile, region, force), (answer) => {
        setList(answer);
        onContextChange({ resource: m.context, region: answer.region });
      }, m.listFailed);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, load],
  );

  useEffect(() => {
    setList(null);
    setSelected(null);
    clearCluster();
    setTab('overview');
    if (profile) loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const describe = useCallback(
    (cluster: MskClusterSummary) => {
      void load<MskClusterDetail>('describe', () => msk.describeCluster(profile, answeredRegion, cluster.arn), setDetail, m.describeFailed);
    },
    [load, profile, answeredRegion],
  );

  const select = useCallback(
    (cluster: MskClusterSummary) => {
      if (selected?.arn === cluster.arn) return;
      setSelected(cluster);
      clearCluster();
      setTab('overview');
      onContextChange({ resource: cluster.name, region: answeredRegion });
      describe(cluster);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, describe, answeredRegion],
  );
  useOpenRequest(open, list?.clusters ?? [], (c) => c.arn, select);

  const refreshCluster = () => {
    if (!selected) return;
    setTopics(null);
    setTopic(null);
    setTopicDetail(null);
    setConfiguration(null);
    setOperations(null);
    describe(selected);
  };

  const topicsSupported = !!detail && mskSupportsTopicApi(detail);
  const loadTopics = useCallback(
    (force: boolean) => {
      if (!selected) return;
      const clusterArn = selected.arn;
      void load<{ topics: MskTopic[]; truncated: boolean }>('topics', () => msk.listTopics(profile, answeredRegion, clusterArn, force), (a) => setTopics({ arn: clusterArn, ...a }), m.topicsFailed);
    },
    [selected, load, profile, answeredRegion],
  );

  const readConfiguration = useCallback(
    (revision: number) => {
      const arnOfConfig = detail?.provisioned?.configurationArn;
      if (!arnOfConfig) return;
      void load<MskConfiguration>('configuration', () => msk.getConfiguration(profile, answeredRegion, arnOfConfig, revision), setConfiguration, m.configurationFailed);
    },
    [detail, load, profile, answeredRegion],
  );

  // Tabs load what they show once the cluster is described and nothing else loads.
  useEffect(() => {
    if (!detail || !selected || busy) return;
    if (tab === 'topics' && topicsSupported && topics?.arn !== selected.arn && !errors.topics) loadTopics(false);
    if (tab === 'configuration' && detail.provisioned?.configurationArn && !configuration && !errors.configuration)
      readConfiguration(detail.provisioned.configurationRevision ?? 1);
    if (tab === 'operations' && operations?.arn !== selected.arn && !errors.operations) {
      const clusterArn = selected.arn;
      void load<MskOperation[]>('operations', () => msk.listOperations(profile, answeredRegion, clusterArn), (list) => setOperations({ arn: clusterArn, list }), m.operationsFailed);
    }
  }, [tab, detail, selected, busy, topics, topicsSupported, errors, configuration, operations, loadTopics, readConfiguration, load, profile, answeredRegion]);

  const openTopic = (name: string) => {
    if (!selected) return;
    setTopic(name);
    setTopicDetail(null);
    const clusterArn = selected.arn;
    void load<MskTopicDetail>('topic', () => msk.describeTopic(profile, answeredRegion, clusterArn, name), setTopicDetail, m.topicFailed);
  };

  const retryTopics = () => {
    setErrors((e) => ({ ...e, topics: undefined }));
    loadTopics(true);
  };

  return { list, answeredRegion, selected, select, detail, busy, errors, topics, topic, setTopic, topicDetail, openTopic, configuration, readConfiguration, operations, topicsSupported, loadList, loadTopics, retryTopics, refreshCluster, connection };
}

export type MskCluster = ReturnType<typeof useMskCluster>;
