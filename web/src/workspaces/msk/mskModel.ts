import type { Tone } from '../../kit';

// What the MSK workspace shows of the MSK API's answers: state words and tones, the summary
// strip's texts, client.properties for a bootstrap string, and the filters of its lists.

export interface MskClusterSummary {
  name: string;
  arn: string;
  kind: 'provisioned' | 'serverless';
  state: string;
  kafkaVersion: string | null;
  brokerCount: number | null;
  instanceType: string | null;
  createdMs: number | null;
}

export interface MskBootstrap {
  auth: string;
  network: string;
  brokers: string;
}

export interface MskBroker {
  id: number | string | null;
  subnet: string | null;
  ipAddress: string | null;
  endpoints: string[];
  instanceType: string | null;
  kafkaVersion: string | null;
  eniId: string | null;
}

export interface MskController {
  kind: string;
  id: number | string | null;
  endpoints: string[];
  ipAddress: string | null;
  version: string | null;
}

export interface MskProvisioned {
  brokerCount: number | null;
  instanceType: string | null;
  volumeGib: number | null;
  storageMode: string | null;
  auth: { iam: boolean; scram: boolean; tls: boolean; unauthenticated: boolean; tlsCertificateAuthorities: string[] };
  encryptionInTransit: string | null;
  encryptionInCluster: boolean | null;
  encryptionAtRestKmsKey: string | null;
  enhancedMonitoring: string | null;
  jmxExporter: boolean;
  nodeExporter: boolean;
  logs: { cloudWatchLogGroup: string | null; firehoseStream: string | null; s3Bucket: string | null; s3Prefix: string | null };
  zookeeperConnect: string | null;
  zookeeperConnectTls: string | null;
  subnets: string[];
  securityGroups: string[];
  zoneIds: string[];
  publicAccess: string | null;
  configurationArn: string | null;
  configurationRevision: number | null;
}

export interface MskClusterDetail extends MskClusterSummary {
  stateMessage: string | null;
  activeOperationArn: string | null;
  tags: Record<string, string>;
  nodesError: string | null;
  bootstrapError: string | null;
  brokers: MskBroker[];
  controllers: MskController[];
  bootstrap: MskBootstrap[];
  serverless: { iam: boolean; subnets: string[]; securityGroups: string[] } | null;
  provisioned: MskProvisioned | null;
}

export interface MskTopic {
  name: string;
  arn: string | null;
  partitionCount: number | null;
  replicationFactor: number | null;
  outOfSyncReplicas: number | null;
}

export interface MskTopicDetail {
  name: string;
  arn: string | null;
  status: string | null;
  partitionCount: number | null;
  replicationFactor: number | null;
  configs: [string, string][];
  partitions: { partition: number; leader: number | null; replicas: number[]; isr: number[] }[];
  partitionsTruncated: boolean;
}

export interface MskConfiguration {
  arn: string;
  revision: number;
  description: string | null;
  createdMs: number | null;
  serverProperties: string;
  revisions: { revision: number; description?: string | null; createdMs: number | null }[];
}

export interface MskOperation {
  arn?: string | null;
  operationType: string | null;
  state: string | null;
  startMs: number | null;
  endMs: number | null;
}

/** "UPDATE_IN_PROGRESS" → "Update in progress"; Kafka and KRaft keep their capitals; "—" when empty. */
export function stateWords(state: string | null | undefined): string {
  if (!state) return '—';
  const lower = state.toLowerCase().replace(/_/g, ' ');
  const text = lower.charAt(0).toUpperCase() + lower.slice(1);
  return text.replace(/\bkafka\b/gi, 'Kafka').replace(/\bkraft\b/gi, 'KRaft');
}

export function clusterStateTone(state: string | null | undefined): Tone {
  switch (state) {
    case 'ACTIVE':
      return 'success';
    case 'FAILED':
    case 'DELETING':
      return 'danger';
    case 'CREATING':
    case 'UPDATING':
    case 'HEALING':
    case 'MAINTENANCE':
    case 'REBOOTING_BROKER':
      return 'warning';
    default:
      return 'neutral';
  }
}

export function operationStateTone(state: string | null | undefined): Tone {
  const s = state ?? '';
  if (s === 'UPDATE_COMPLETE' || s === 'COMPLETE') return 'success';
  if (s.includes('FAILED')) return 'danger';
  if (s.includes('PENDING') || s.includes('IN_PROGRESS')) return 'warning';
  return 'neutral';
}

export function transitText(value: string | null | undefined): string {
  switch (value) {
    case 'TLS':
      return 'TLS';
    case 'TLS_PLAINTEXT':
      return 'TLS or plaintext';
    case 'PLAINTEXT':
      return 'Plaintext';
    default:
      return '—';
  }
}

export function networkText(network: string): string {
  switch (network) {
    case 'private':
      return 'Private (in the VPC)';
    case 'public':
      return 'Public';
    case 'vpcConnectivity':
      return 'Multi-VPC connectivity';
    default:
      return network;
  }
}

export function clientAuthText(c: Pick<MskClusterDetail, 'provisioned' | 'serverless'>): string {
  if (c.provisioned) {
    const a = c.provisioned.auth;
    const on = [a.iam && 'IAM', a.scram && 'SCRAM', a.tls && 'mTLS', a.unauthenticated && 'Unauthenticated'].filter(Boolean);
    return on.length ? on.join(', ') : '—';
  }
  if (c.serverless?.iam) return 'IAM';
  return '—';
}

export function brokersText(count: number | null | undefined, instanceType: string | null | undefined): string {
  return `${count ?? '?'} × ${instanceType || '?'}`;
}

export function storageText(p: MskProvisioned | null): string {
  if (!p || p.volumeGib === null || p.volumeGib === undefined) return '—';
  return `${p.volumeGib} GiB per broker${p.storageMode === 'TIERED' ? ' · tiered' : ''}`;
}

export function exportersText(p: MskProvisioned): string {
  const on = [p.jmxExporter && 'JMX', p.nodeExporter && 'Node'].filter(Boolean);
  return on.length ? on.join(', ') : 'Off';
}

export function brokerLogsText(p: MskProvisioned): string {
  const parts: string[] = [];
  if (p.logs.cloudWatchLogGroup) parts.push(`CloudWatch Logs ${p.logs.cloudWatchLogGroup}`);
  if (p.logs.firehoseStream) parts.push(`Firehose ${p.logs.firehoseStream}`);
  if (p.logs.s3Bucket) parts.push(`s3://${p.logs.s3Bucket}/${p.logs.s3Prefix ?? ''}`);
  return parts.length ? parts.join(' · ') : 'Off';
}

export function betweenBrokersText(inCluster: boolean | null | undefined): string {
  if (inCluster === true) return 'TLS';
  if (inCluster === false) return 'Plaintext';
  return '—';
}

/** The bootstrap string the header copies: the private IAM one, else the first. */
export function headerBootstrap(list: readonly MskBootstrap[]): MskBootstrap | null {
  return list.find((b) => b.auth === 'IAM' && b.network === 'private') ?? list[0] ?? null;
}

/** The client.properties a Kafka client needs for one bootstrap string. */
export function clientProperties(b: MskBootstrap): string {
  const lines = [`bootstrap.servers=${b.brokers}`];
  if (b.auth === 'IAM') {
    lines.push(
      'security.protocol=SASL_SSL',
      'sasl.mechanism=AWS_MSK_IAM',
      'sasl.jaas.config=software.amazon.msk.auth.iam.IAMLoginModule required;',
      'sasl.client.callback.handler.class=software.amazon.msk.auth.iam.IAMClientCallbackHandler',
    );
  } else if (b.auth === 'SCRAM') {
    lines.push(
      'security.protocol=SASL_SSL',
      'sasl.mechanism=SCRAM-SHA-512',
      'sasl.jaas.config=org.apache.kafka.common.security.scram.ScramLoginModule required username="<username>" password="<password>";',
    );
  } else if (b.auth === 'TLS') {
    lines.push('security.protocol=SSL');
  } else {
    lines.push('security.protocol=PLAINTEXT');
  }
  return lines.join('\n');
}

/** Lines a read-only viewer needs for a text at 90 characters a line. */
export function viewerLines(text: string, perLine = 90): number {
  return text.split('\n').reduce((n, line) => n + Math.max(1, Math.ceil(line.length / perLine)), 0);
}

export function brokerList(brokers: string): string[] {
  return brokers.split(',').map((b) => b.trim()).filter(Boolean);
}

export function filterClusters(clusters: readonly MskClusterSummary[], filter: string): MskClusterSummary[] {
  const f = filter.trim().toLowerCase();
  return f ? clusters.filter((c) => c.name.toLowerCase().includes(f)) : [...clusters];
}

export function visibleTopics<T extends { name: string }>(topics: readonly T[], filter: string, internal: boolean): T[] {
  const f = filter.trim().toLowerCase();
  return topics.filter((t) => (internal || !t.name.startsWith('__')) && (!f || t.name.toLowerCase().includes(f)));
}

/** "Node 3" or "Controller 2": its endpoints, IP address and version joined by " · ". */
export function controllerLine(c: MskController, index: number): { title: string; text: string } {
  const title = c.kind === 'zookeeper' ? `Node ${c.id ?? index + 1}` : `Controller ${index + 1}`;
  const parts = [...c.endpoints];
  if (c.ipAddress) parts.push(c.ipAddress);
  if (c.version) parts.push(`v${c.version}`);
  return { title, text: parts.join(' · ') };
}

export function inSyncText(isr: readonly number[], replicas: readonly number[]): { text: string; short: boolean } {
  return { text: isr.join(', '), short: isr.length < replicas.length };
}
