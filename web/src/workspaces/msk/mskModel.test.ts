import { afterEach, describe, expect, it } from 'vitest';
import {
  brokerLogsText,
  brokersText,
  clientAuthText,
  clientProperties,
  clusterStateTone,
  controllerLine,
  headerBootstrap,
  networkText,
  operationStateTone,
  stateWords,
  storageText,
  transitText,
  viewerLines,
  visibleTopics,
  type MskProvisioned,
} from './mskModel';
import {
  configValueText,
  emptyForm,
  filterConfigs,
  groupStateTone,
  headerLabels,
  keyRouteText,
  messageColumns,
  normaliseLimits,
  rateText,
  readLimits,
  readRequest,
  LIMITS_KEY,
  DEFAULT_LIMITS,
  type KafkaConfigEntry,
  type ReadForm,
} from './kafkaModel';

const provisioned = (extra: Partial<MskProvisioned> = {}): MskProvisioned => ({
  brokerCount: 3,
  instanceType: 'kafka.m5.large',
  volumeGib: 100,
  storageMode: 'LOCAL',
  auth: { iam: true, scram: true, tls: false, unauthenticated: false, tlsCertificateAuthorities: [] },
  encryptionInTransit: 'TLS',
  encryptionInCluster: true,
  encryptionAtRestKmsKey: null,
  enhancedMonitoring: 'DEFAULT',
  jmxExporter: true,
  nodeExporter: false,
  logs: { cloudWatchLogGroup: '/msk/orders', firehoseStream: null, s3Bucket: 'logs', s3Prefix: 'msk/' },
  zookeeperConnect: null,
  zookeeperConnectTls: null,
  subnets: [],
  securityGroups: [],
  zoneIds: [],
  publicAccess: 'DISABLED',
  configurationArn: null,
  configurationRevision: null,
  ...extra,
});

describe('MSK words', () => {
  it.each<[string | null, string]>([
    ['ACTIVE', 'Active'],
    ['REBOOTING_BROKER', 'Rebooting broker'],
    ['UPGRADING_KAFKA_VERSION', 'Upgrading Kafka version'],
    ['KRAFT_MIGRATION', 'KRaft migration'],
    [null, '—'],
    ['', '—'],
  ])('stateWords(%s)', (state, want) => expect(stateWords(state)).toBe(want));

  it.each<[string, string, string]>([
    ['ACTIVE', 'success', 'neutral'],
    ['FAILED', 'danger', 'danger'],
    ['DELETING', 'danger', 'neutral'],
    ['HEALING', 'warning', 'neutral'],
    ['REBOOTING_BROKER', 'warning', 'neutral'],
    ['UPDATE_COMPLETE', 'neutral', 'success'],
    ['COMPLETE', 'neutral', 'success'],
    ['UPDATE_FAILED', 'neutral', 'danger'],
    ['PENDING', 'neutral', 'warning'],
    ['UPDATE_IN_PROGRESS', 'neutral', 'warning'],
  ])('tones of %s', (state, cluster, operation) => {
    expect(clusterStateTone(state)).toBe(cluster);
    expect(operationStateTone(state)).toBe(operation);
  });

  it.each<[string | null, string]>([
    ['TLS', 'TLS'],
    ['TLS_PLAINTEXT', 'TLS or plaintext'],
    ['PLAINTEXT', 'Plaintext'],
    [null, '—'],
  ])('transitText(%s)', (v, want) => expect(transitText(v)).toBe(want));

  it('network words, auth, brokers, storage and logs', () => {
    expect(networkText('private')).toBe('Private (in the VPC)');
    expect(networkText('vpcConnectivity')).toBe('Multi-VPC connectivity');
    expect(clientAuthText({ provisioned: provisioned(), serverless: null })).toBe('IAM, SCRAM');
    expect(clientAuthText({ provisioned: provisioned({ auth: { iam: false, scram: false, tls: true, unauthenticated: true, tlsCertificateAuthorities: [] } }), serverless: null })).toBe('mTLS, Unauthenticated');
    expect(clientAuthText({ provisioned: null, serverless: { iam: true, subnets: [], securityGroups: [] } })).toBe('IAM');
    expect(clientAuthText({ provisioned: null, serverless: null })).toBe('—');
    expect(brokersText(3, 'kafka.m5.large')).toBe('3 × kafka.m5.large');
    expect(brokersText(null, null)).toBe('? × ?');
    expect(storageText(provisioned())).toBe('100 GiB per broker');
    expect(storageText(provisioned({ storageMode: 'TIERED' }))).toBe('100 GiB per broker · tiered');
    expect(storageText(null)).toBe('—');
    expect(brokerLogsText(provisioned())).toBe('CloudWatch Logs /msk/orders · s3://logs/msk/');
    expect(brokerLogsText(provisioned({ logs: { cloudWatchLogGroup: null, firehoseStream: null, s3Bucket: null, s3Prefix: null } }))).toBe('Off');
    expect(controllerLine({ kind: 'zookeeper', id: 2, endpoints: ['z-2.x'], ipAddress: '10.0.0.9', version: '3.6.3' }, 0)).toEqual({ title: 'Node 2', text: 'z-2.x · 10.0.0.9 · v3.6.3' });
    expect(controllerLine({ kind: 'kraft', id: null, endpoints: ['c-1.x'], ipAddress: null, version: null }, 1)).toEqual({ title: 'Controller 2', text: 'c-1.x' });
  });

  it('client.properties differ for IAM and SCRAM; the header copies the private IAM string', () => {
    const iam = { auth: 'IAM', network: 'private', brokers: 'b-1:9098,b-2:9098' };
    const scram = { auth: 'SCRAM', network: 'private', brokers: 'b-1:9096' };
    expect(clientProperties(iam).split('\n')).toEqual([
      'bootstrap.servers=b-1:9098,b-2:9098',
      'security.protocol=SASL_SSL',
      'sasl.mechanism=AWS_MSK_IAM',
      'sasl.jaas.config=software.amazon.msk.auth.iam.IAMLoginModule required;',
      'sasl.client.callback.handler.class=software.amazon.msk.auth.iam.IAMClientCallbackHandler',
    ]);
    const s = clientProperties(scram).split('\n');
    expect(s.slice(0, 3)).toEqual(['bootstrap.servers=b-1:9096', 'security.protocol=SASL_SSL', 'sasl.mechanism=SCRAM-SHA-512']);
    expect(s[3]).toMatch(/^sasl\.jaas\.config=org\.apache\.kafka\.common\.security\.scram\.ScramLoginModule required username="<username>" password="<password>";$/);
    expect(clientProperties({ auth: 'TLS', network: 'public', brokers: 'x' })).toBe('bootstrap.servers=x\nsecurity.protocol=SSL');
    expect(clientProperties({ auth: 'Plaintext', network: 'private', brokers: 'x' })).toBe('bootstrap.servers=x\nsecurity.protocol=PLAINTEXT');
    expect(headerBootstrap([scram, { ...iam, network: 'public' }, iam])).toBe(iam);
    expect(headerBootstrap([scram])).toBe(scram);
    expect(headerBootstrap([])).toBeNull();
    expect(viewerLines('a'.repeat(91) + '\nb')).toBe(3);
  });

  it('internal topics hide until asked for; the filter ignores case', () => {
    const topics = [{ name: '__consumer_offsets' }, { name: 'Orders' }, { name: 'payments' }];
    expect(visibleTopics(topics, '', false).map((t) => t.name)).toEqual(['Orders', 'payments']);
    expect(visibleTopics(topics, '', true)).toHaveLength(3);
    expect(visibleTopics(topics, 'ORD', false).map((t) => t.name)).toEqual(['Orders']);
  });
});

describe('Kafka reading limits', () => {
  afterEach(() => window.localStorage.clear());
  it.each<[unknown, Partial<typeof DEFAULT_LIMITS>]>([
    [{ tailBuffer: 50 }, { tailBuffer: 100 }],
    [{ limit: 9000.7, previewKiB: 0 }, { limit: 5000, previewKiB: 1 }],
    [{ limit: 'x', isolation: 'readCommitted' }, { limit: 100, isolation: 'readCommitted' }],
    [{ limit: 250.9, isolation: 'other' }, { limit: 250, isolation: 'readUncommitted' }],
    [null, {}],
  ])('normaliseLimits(%j)', (stored, want) => expect(normaliseLimits(stored)).toEqual({ ...DEFAULT_LIMITS, ...want }));

  it('a stored tail buffer of 50 reads as 100; junk reads as the defaults', () => {
    window.localStorage.setItem(LIMITS_KEY, JSON.stringify({ tailBuffer: 50 }));
    expect(readLimits().tailBuffer).toBe(100);
    window.localStorage.setItem(LIMITS_KEY, '{nope');
    expect(readLimits()).toEqual(DEFAULT_LIMITS);
  });
});

describe('the read form', () => {
  const form = (extra: Partial<ReadForm>): ReadForm => ({ ...emptyForm(DEFAULT_LIMITS), topic: 'orders', ...extra });
  it.each<[Partial<ReadForm>, number | null, string]>([
    [{ topic: '' }, 8, 'Choose a topic.'],
    [{ topic: '', limit: '0' }, 8, 'Choose a topic.'],
    [{ partitions: '5-3' }, 8, 'The range 5-3 runs backwards.'],
    [{ partitions: '0-9' }, 8, 'This topic has partitions 0-7.'],
    [{ limit: '0' }, 8, 'The limit is 1 to 5,000 messages.'],
    [{ limit: '5001' }, 8, 'The limit is 1 to 5,000 messages.'],
    [{ limit: '2.5' }, 8, 'The limit is 1 to 5,000 messages.'],
    [{ start: 'offset', offset: '' }, 8, 'Enter the offset to start from, a whole number.'],
    [{ start: 'offset', offset: '-1' }, 8, 'Enter the offset to start from, a whole number.'],
    [{ start: 'offset', offset: '99999999999999999999' }, 8, 'Enter the offset to start from, a whole number.'],
    [{ start: 'timestamp', timestamp: '' }, 8, 'Choose the date and time to start from.'],
  ])('%j refuses', (extra, count, error) => expect(readRequest(form(extra), count, 64)).toEqual({ request: null, error }));

  it('builds the request', () => {
    const got = readRequest(form({ partitions: '0, 3-4', key: 'k1', filter: '  ', start: 'offset', offset: '42', limit: '10', isolation: 'readCommitted' }), 8, 64);
    expect(got.request).toEqual({
      topic: 'orders',
      partitions: [0, 3, 4],
      start: { kind: 'offset', offset: 42 },
      limit: 10,
      previewBytes: 65536,
      isolation: 'readCommitted',
      filter: null,
      key: 'k1',
    });
    const ts = readRequest(form({ start: 'timestamp', timestamp: '2026-01-02T03:04:05', filter: 'err', scope: 'value', caseSensitive: true }), null, 1).request!;
    expect(ts.start).toEqual({ kind: 'timestamp', timestampMs: new Date(2026, 0, 2, 3, 4, 5).getTime() });
    expect(ts.filter).toEqual({ text: 'err', scope: 'value', caseSensitive: true });
    expect(ts.key).toBeNull();
    expect(ts.partitions).toBeNull();
  });

  it('key routes, header labels, settings and groups', () => {
    expect(keyRouteText('user-7', { partition: 2, partitions: 6, partitioner: 'murmur2', sampled: 50, matched: 48, reason: null })).toBe('user-7 → partition 2 · murmur2, matched 48 of 50 sampled');
    expect(keyRouteText('k', { partition: 0, partitions: 1, partitioner: null, sampled: 0, matched: 0, reason: null })).toBe('k → partition 0 · only partition');
    expect(headerLabels([{ key: 'a' }, { key: 'b' }, { key: 'a' }])).toEqual(['a (1)', 'b', 'a (2)']);
    const entries: KafkaConfigEntry[] = [
      { name: 'retention.ms', value: '1000', source: 'topic', isDefault: false, sensitive: false, readOnly: false },
      { name: 'cleanup.policy', value: 'delete', source: 'default', isDefault: true, sensitive: false, readOnly: false },
      { name: 'sasl.jaas', value: null, source: 'broker', isDefault: false, sensitive: true, readOnly: true },
    ];
    expect(filterConfigs(entries, '', true).map((e) => e.name)).toEqual(['retention.ms', 'sasl.jaas']);
    expect(filterConfigs(entries, 'POLICY', false).map((e) => e.name)).toEqual(['cleanup.policy']);
    expect(entries.map(configValueText)).toEqual(['1000', 'delete', '(sensitive)']);
    expect(configValueText({ ...entries[0], value: null })).toBe('(not set)');
    expect(['Stable', 'Dead', 'Empty', 'PreparingRebalance'].map(groupStateTone)).toEqual(['success', 'danger', 'muted', 'warning']);
    expect([0, 3.25, 10, 123.6].map(rateText)).toEqual(['0.0', '3.3', '10', '124']);
  });
});

describe('the Messages table', () => {
  const text = (t: string, truncated = false) => ({ encoding: 'utf8' as const, text: t, size: t.length, truncated });
  const msg = {
    partition: 3,
    offset: 1_234_567,
    timestamp: new Date(2026, 0, 2, 3, 4, 5, 6).getTime(),
    key: text('k'.repeat(100)),
    value: text('v'.repeat(300), true),
    headers: [{ key: 'source', value: text('checkout') }, { key: 'trace', value: { encoding: 'null' as const, text: '', size: 0, truncated: false } }],
    sizeBytes: 3 * 1024,
  };
  const columns = messageColumns();
  it.each<[string, string, string]>([
    ['partition', 'Partition', '3'],
    ['offset', 'Offset', '1234567'],
    ['time', 'Time', '2026-01-02 03:04:05.006'],
    ['key', 'Key', `${'k'.repeat(80)}…`],
    ['value', 'Value', `${'v'.repeat(240)}…`],
    ['size', 'Size', '3.0 KB'],
    ['headers', 'Headers', 'source=checkout, trace=∅ null'],
  ])('column %s is "%s" and shows %s', (id, label, cell) => {
    const column = columns.find((c) => c.id === id)!;
    expect(column.label).toBe(label);
    expect(String(column.value(msg))).toBe(cell);
  });
  it('keeps the column order; the value column takes the spare width', () => {
    expect(columns.map((c) => c.label)).toEqual(['Partition', 'Offset', 'Time', 'Key', 'Value', 'Size', 'Headers']);
    expect(columns.filter((c) => c.grow).map((c) => c.id)).toEqual(['value']);
  });
});
