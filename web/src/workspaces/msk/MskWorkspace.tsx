import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { CodeView } from '../../components/code/CodeView';
import { SplitPane } from '../../components/SplitPane';
import { TunnelGate, type GateCopy } from '../../components/tunnel/TunnelGate';
import { tunnelStateLabel } from '../../components/tunnel/tunnelClient';
import { useTunnelConnection, type TunnelConnection } from '../../components/tunnel/tunnelConnection';
import CopyButton from '../../controls/CopyButton';
import CopyTitle from '../../controls/CopyTitle';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, DetailGrid, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl, Select, StatusChip, VirtualList } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { msk, mskSupportsTopicApi, topicsUnavailableReason } from './commands';
import { GroupsView } from './GroupsView';
import { KafkaBrokers } from './KafkaBrokers';
import { KafkaTopicSection } from './KafkaTopicSection';
import { MessagesView } from './MessagesView';
import { m } from './messages';
import {
  betweenBrokersText,
  brokerList,
  brokerLogsText,
  brokersText,
  clientAuthText,
  clientProperties,
  clusterStateTone,
  controllerLine,
  exportersText,
  filterClusters,
  headerBootstrap,
  inSyncText,
  networkText,
  operationStateTone,
  stateWords,
  storageText,
  transitText,
  viewerLines,
  visibleTopics,
  type MskClusterDetail,
  type MskClusterSummary,
  type MskConfiguration,
  type MskOperation,
  type MskTopic,
  type MskTopicDetail,
} from './mskModel';
import './msk.css';
import { visibleLines, visibleText } from '../../lib/visibleText';

const clusterKey = (c: { arn: string }) => c.arn;

type Tab = 'overview' | 'brokers' | 'topics' | 'connect' | 'configuration' | 'operations' | 'messages' | 'groups';
type Section = 'list' | 'describe' | 'topics' | 'topic' | 'configuration' | 'operations';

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

function Overview({ c }: { c: MskClusterDetail }) {
  const p = c.provisioned;
  const net = p ?? c.serverless;
  const zk = p?.zookeeperConnect || p?.zookeeperConnectTls;
  const tags = Object.entries(c.tags ?? {});
  return (
    <div className="msk__section">
      {c.activeOperationArn && <Notice tone="info">{m.operationActive}</Notice>}
      <h3>{m.networking}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.subnets, value: net?.subnets.join(', ') || '—', mono: true },
          { label: m.securityGroups, value: net?.securityGroups.join(', ') || '—', mono: true },
          ...(p ? [{ label: m.zones, value: p.zoneIds.join(', ') || '—', mono: true }, { label: m.publicAccess, value: stateWords(p.publicAccess || 'DISABLED') }] : []),
        ]}
      />
      <h3>{m.security}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.clientAuth, value: clientAuthText(c) },
          { label: m.clientToBroker, value: transitText(p?.encryptionInTransit) },
          { label: m.betweenBrokers, value: betweenBrokersText(p?.encryptionInCluster) },
          { label: m.atRest, value: p?.encryptionAtRestKmsKey || m.awsManagedKey, mono: !!p?.encryptionAtRestKmsKey },
        ]}
      />
      {(p?.auth.tlsCertificateAuthorities.length ?? 0) > 0 && (
        <dl className="msk__pairs" aria-label={m.privateCa}>
          {p!.auth.tlsCertificateAuthorities.map((ca, i) => (
            <div key={i}>
              <dt>{m.privateCa}</dt>
              <dd className="mono">{ca}</dd>
            </div>
          ))}
        </dl>
      )}
      {p && (
        <>
          <h3>{m.monitoringAndLogs}</h3>
          <DetailGrid
            columns={2}
            items={[
              { label: m.cloudWatchLevel, value: stateWords(p.enhancedMonitoring) },
              { label: m.exporters, value: exportersText(p) },
              { label: m.brokerLogs, value: brokerLogsText(p) },
            ]}
          />
        </>
      )}
      <h3>{m.metadata}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.metadataMode, value: zk ? m.zookeeper : m.kraft },
          ...(p?.zookeeperConnect ? [{ label: m.zookeeperConnect, value: p.zookeeperConnect, mono: true }] : []),
          ...(p?.zookeeperConnectTls ? [{ label: m.zookeeperConnectTls, value: p.zookeeperConnectTls, mono: true }] : []),
          { label: m.created, value: c.createdMs ? formatDateTime(c.createdMs) : '—' },
        ]}
      />
      <h3>{m.tags(tags.length)}</h3>
      {tags.length === 0 ? (
        <p className="msk__note">{m.noTags}</p>
      ) : (
        <DetailGrid columns={2} items={tags.map(([k, v]) => ({ label: visibleText(k), value: visibleLines(v), mono: true }))} />
      )}
    </div>
  );
}

function AwsBrokers({ c }: { c: MskClusterDetail }) {
  if (c.kind === 'serverless') return <EmptyState title={m.noBrokersTitle} description={m.noBrokersServerless} />;
  const zookeeper = c.controllers.some((x) => x.kind === 'zookeeper');
  return (
    <div className="msk__section">
      {c.nodesError && <Notice>{c.nodesError}</Notice>}
      <table className="msk__table" aria-label={m.brokersTable}>
        <thead>
          <tr><th>{m.colBroker}</th><th>{m.colSubnet}</th><th>{m.colIp}</th><th>{m.colEndpoint}</th><th>{m.colInstance}</th><th>{m.colKafka}</th><th>{m.colEni}</th></tr>
        </thead>
        <tbody>
          {c.brokers.map((b, i) => (
            <tr key={`${b.id}-${i}`}>
              <td>{b.id ?? '—'}</td>
              <td className="mono">{b.subnet ?? '—'}</td>
              <td className="mono">{b.ipAddress ?? '—'}</td>
              <td className="mono">{b.endpoints.join(', ') || '—'}</td>
              <td>{b.instanceType ?? '—'}</td>
              <td>{b.kafkaVersion ?? '—'}</td>
              <td className="mono">{b.eniId ?? '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {c.controllers.length > 0 && (
        <>
          <h3>{zookeeper ? m.zookeeperNodes : m.kraftControllers}</h3>
          <dl className="msk__pairs">
            {c.controllers.map((x, i) => {
              const line = controllerLine(x, i);
              return (
                <div key={i}>
                  <dt>{line.title}</dt>
                  <dd className="mono">{line.text}</dd>
                </div>
              );
            })}
          </dl>
        </>
      )}
    </div>
  );
}

function Connect({ c }: { c: MskClusterDetail }) {
  return (
    <div className="msk__section">
      {c.bootstrapError && <Notice>{c.bootstrapError}</Notice>}
      {c.bootstrap.length === 0 ? (
        <EmptyState title={m.noBootstrapTitle} description={m.noBootstrapBody} />
      ) : (
        <>
          {c.provisioned && (c.provisioned.publicAccess ?? 'DISABLED') !== 'SERVICE_PROVIDED_EIPS' && <Notice tone="info">{m.privateBrokers}</Notice>}
          {c.bootstrap.map((b) => {
            const props = clientProperties(b);
            return (
              <section key={`${b.auth}-${b.network}`} className="msk__subsection" aria-label={`${b.auth} · ${networkText(b.network)}`}>
                <div className="msk__toolbar">
                  <h3>{`${b.auth} · ${networkText(b.network)}`}</h3>
                  <CopyButton value={b.brokers} label={m.copyBrokers(b.auth)} />
                </div>
                <pre className="msk__brokers mono">{brokerList(b.brokers).join('\n')}</pre>
                <div className="msk__toolbar">
                  <h4>{m.clientProperties}</h4>
                  <CopyButton value={props} label={m.copyProperties(b.auth)} />
                </div>
                <CodeView value={props} label={`${b.auth} ${m.clientProperties}`} language="properties" documentId={`props-${b.auth}-${b.network}`} readOnly wrap style={{ height: viewerLines(props) * 19 + 12 }} />
              </section>
            );
          })}
        </>
      )}
    </div>
  );
}

export default function MskWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, onOpenTunnels }: WorkspaceProps & { onOpenTunnels?: () => void }) {
  const active = useWorkspaceActive();
  const [list, setList] = useState<{ clusters: MskClusterSummary[]; region: string } | null>(null);
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<MskClusterSummary | null>(null);
  const [detail, setDetail] = useState<MskClusterDetail | null>(null);
  const [busy, setBusy] = useState<Section | null>(null);
  const [errors, setErrors] = useState<Partial<Record<Section, string>>>({});
  const [tab, setTab] = useState<Tab>('overview');
  const [topics, setTopics] = useState<{ arn: string; topics: MskTopic[]; truncated: boolean } | null>(null);
  const [topicFilter, setTopicFilter] = useState('');
  const [internalTopics, setInternalTopics] = useState(false);
  const [topic, setTopic] = useState<string | null>(null);
  const [topicDetail, setTopicDetail] = useState<MskTopicDetail | null>(null);
  const [configuration, setConfiguration] = useState<MskConfiguration | null>(null);
  const [operations, setOperations] = useState<{ arn: string; list: MskOperation[] } | null>(null);
  const [brokerSource, setBrokerSource] = useState<'aws' | 'kafka'>('aws');
  const [browse, setBrowse] = useState<{ topic: string; nonce: number } | null>(null);
  // The Kafka tabs mount on their first visit and then stay mounted for the cluster.
  const [visited, setVisited] = useState<ReadonlySet<Tab>>(new Set());
  useEffect(() => {
    if ((tab === 'messages' || tab === 'groups') && !visited.has(tab)) setVisited(new Set([...visited, tab]));
  }, [tab, visited]);
  const loads = useLatestRequest();
  const browseNonce = useRef(0);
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
    setBrowse(null);
    setVisited(new Set());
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

  const browseTopic = (name: string) => {
    browseNonce.current += 1;
    setBrowse({ topic: name, nonce: browseNonce.current });
    setTab('messages');
  };

  const clusters = list?.clusters ?? null;
  const shown = useMemo(() => filterClusters(clusters ?? [], filter), [clusters, filter]);

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (errors.list && !clusters) listBody = <div style={{ padding: 10 }}><Notice>{errors.list}</Notice></div>;
  else if (!clusters) listBody = busy === 'list' ? <LoadingLine label={m.loadingClusters} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (clusters.length === 0) listBody = <EmptyState title={m.noClusters} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={clusterKey}
        label={m.paneLabel}
        rowHeight={28}
        itemClassName="msk__item"
        selected={selected?.arn ?? null}
        onOpen={select}
        itemProps={(c) => ({ 'data-cluster': c.name })}
        renderItem={(c) => (
          <>
            <span className="msk__item-name">{c.name}</span>
            {c.state !== 'ACTIVE' && <StatusChip tone={clusterStateTone(c.state)}>{stateWords(c.state)}</StatusChip>}
            {c.kind === 'serverless' && <StatusChip tone="info">{m.serverless}</StatusChip>}
          </>
        )}
      />
    );

  const gate = (child: (tunnelId: string) => React.ReactNode) => (
    <TunnelGate connection={connection} copy={gateCopy} onOpenTunnels={onOpenTunnels}>
      {child}
    </TunnelGate>
  );

  let main;
  let right = null;
  if (!selected) {
    main = <EmptyState title={m.exploreTitle} description={m.exploreBody} />;
  } else {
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
      else if (tab === 'topics') {
        if (!topicsSupported) body = <EmptyState title={m.topicsUnavailable} description={{ serverless: m.topicsServerless, oldKafka: m.topicsOldKafka, unknownVersion: m.topicsUnknownVersion }[topicsUnavailableReason(c)]} />;
        else if (errors.topics) body = <div className="msk__section"><Notice>{errors.topics}</Notice><Button onClick={() => { setErrors((e) => ({ ...e, topics: undefined })); loadTopics(true); }}>{m.tryAgain}</Button></div>;
        else if (!topics || topics.arn !== selected.arn) body = <LoadingLine label={m.loadingTopics} />;
        else {
          const visible = visibleTopics(topics.topics, topicFilter, internalTopics);
          body = (
            <div className="msk__section">
              <div className="msk__toolbar">
                <SearchField label={m.filterTopics} value={topicFilter} onChange={setTopicFilter} />
                <label className="msk__check">
                  <input type="checkbox" checked={internalTopics} onChange={(e) => setInternalTopics(e.target.checked)} />
                  {m.internalTopics}
                </label>
                <span className="msk__note">{topics.truncated ? m.firstTopics(topics.topics.length) : m.topicsRefreshNote}</span>
                <span className="spacer" />
                <IconButton label={m.refreshTopics} icon={<RefreshCw size={14} />} busy={busy === 'topics'} onClick={() => loadTopics(true)} />
              </div>
              <table className="msk__table" aria-label={m.topicsTable}>
                <thead><tr><th>{m.colTopic}</th><th>{m.colPartitions}</th><th>{m.colReplication}</th><th>{m.colOutOfSync}</th></tr></thead>
                <tbody>
                  {visible.map((t) => (
                    <tr key={t.name} aria-selected={t.name === topic} onClick={() => openTopic(t.name)} data-topic={t.name}>
                      <td className="mono">{t.name}</td>
                      <td>{t.partitionCount ?? '—'}</td>
                      <td>{t.replicationFactor ?? '—'}</td>
                      <td className={(t.outOfSyncReplicas ?? 0) > 0 ? 'tone-warning' : undefined}>{t.outOfSyncReplicas ?? '—'}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          );
          if (topic) {
            right = (
              <aside className="msk__topic-pane" aria-label={m.topicPane}>
                <div className="msk__toolbar">
                  <strong>{m.topicPane}</strong>
                  <span className="spacer" />
                  <Button variant="ghost" onClick={() => setTopic(null)}>{m.closeTopic}</Button>
                </div>
                {errors.topic && <Notice>{errors.topic}</Notice>}
                {!topicDetail && !errors.topic && <LoadingLine label={m.readingTopic} />}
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
                    {connection.ready && <KafkaTopicSection tunnelId={connection.ready.id} topic={topicDetail.name} onBrowse={browseTopic} />}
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
                    <table className="msk__table" aria-label={m.partitions}>
                      <thead><tr><th>{m.colPartition}</th><th>{m.colLeader}</th><th>{m.colReplicas}</th><th>{m.colInSync}</th></tr></thead>
                      <tbody>
                        {topicDetail.partitions.map((x) => {
                          const sync = inSyncText(x.isr, x.replicas);
                          return (
                            <tr key={x.partition}>
                              <td>{x.partition}</td>
                              <td>{x.leader ?? '—'}</td>
                              <td>{x.replicas.join(', ')}</td>
                              <td>{sync.text}{sync.short && <span className="tone-warning">{m.underReplicated}</span>}</td>
                            </tr>
                          );
                        })}
                      </tbody>
                    </table>
                  </div>
                )}
              </aside>
            );
          }
        }
      } else if (tab === 'connect') body = <Connect c={c} />;
      else if (tab === 'configuration') {
        if (!p?.configurationArn) body = <EmptyState title={m.defaultConfigTitle} description={m.defaultConfigBody} />;
        else if (errors.configuration) body = <div className="msk__section"><Notice>{errors.configuration}</Notice></div>;
        else if (!configuration) body = <LoadingLine label={m.readingConfiguration} />;
        else
          body = (
            <div className="msk__section">
              <div className="msk__toolbar">
                <Select
                  label={m.revisionSelect}
                  value={String(configuration.revision)}
                  options={configuration.revisions.map((r) => ({ value: String(r.revision), label: m.revision(r.revision, r.revision === p.configurationRevision), detail: formatDateTime(r.createdMs) }))}
                  onChange={(v) => readConfiguration(Number(v))}
                  bordered
                />
                <span className="msk__note">{configuration.description || configuration.arn}</span>
                <span className="spacer" />
                <CopyButton value={configuration.serverProperties} label={m.copyServerProperties} />
              </div>
              <CodeView value={configuration.serverProperties} label="server.properties" fileName="server.properties" documentId={`${configuration.arn}-${configuration.revision}`} readOnly style={{ height: 360 }} />
            </div>
          );
      } else if (tab === 'operations') {
        if (errors.operations) body = <div className="msk__section"><Notice>{errors.operations}</Notice></div>;
        else if (!operations || operations.arn !== selected.arn) body = <LoadingLine label={m.loadingOperations} />;
        else if (operations.list.length === 0) body = <EmptyState title={m.noOperationsTitle} description={m.noOperationsBody} />;
        else
          body = (
            <div className="msk__section">
              <table className="msk__table" aria-label={m.operationsTable}>
                <thead><tr><th>{m.colOperation}</th><th>{m.colState}</th><th>{m.colStarted}</th><th>{m.colEnded}</th></tr></thead>
                <tbody>
                  {operations.list.map((o, i) => (
                    <tr key={o.arn ?? i}>
                      <td>{stateWords(o.operationType)}</td>
                      <td><StatusChip tone={operationStateTone(o.state)}>{stateWords(o.state)}</StatusChip></td>
                      <td>{o.startMs ? formatDateTime(o.startMs) : '—'}</td>
                      <td>{o.endMs ? formatDateTime(o.endMs) : '—'}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          );
      }
    }
    const kafkaKey = `${selected.arn}|${connection.ready?.id ?? ''}`;
    main = (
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
          <IconButton label={m.refreshCluster} icon={<RefreshCw size={14} />} busy={busy === 'describe'} onClick={refreshCluster} />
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

  return (
    <div className="workspace msk" data-workspace="msk">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="msk-clusters"
        left={
          <div className="msk__list">
            <ResourcePane
              title={m.paneTitle}
              label={m.paneLabel}
              actions={<IconButton label={m.refreshClusters} icon={<RefreshCw size={14} />} busy={busy === 'list'} onClick={() => loadList(true)} disabled={!profile} />}
              search={<SearchField label={m.filterClusters} value={filter} onChange={setFilter} />}
              scope={<ScopeLine profile={profile} region={answeredRegion} count={clusters?.length} />}
            >
              {listBody}
            </ResourcePane>
          </div>
        }
      >
        <div className="msk__main">
          {main}
          {right}
        </div>
      </SplitPane>
    </div>
  );
}
