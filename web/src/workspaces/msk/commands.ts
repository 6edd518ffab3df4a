import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The MSK workspace's commands.

export const msk = {
  listClusters: (profile: string, region: string, force = false) => cached(['msk', profile, region], () => invoke('list_msk_clusters', { profile, region }), force),
  describeCluster: (profile: string, region: string, clusterArn: string) => invoke('describe_msk_cluster', { profile, region, clusterArn }),
  listTopics: (profile: string, region: string, clusterArn: string, force = false) =>
    cached(['msk-topics', profile, region, clusterArn], () => invoke('list_msk_topics', { profile, region, clusterArn }), force),
  describeTopic: (profile: string, region: string, clusterArn: string, topic: string) => invoke('describe_msk_topic', { profile, region, clusterArn, topic }),
  getConfiguration: (profile: string, region: string, configurationArn: string, revision: number) =>
    invoke('get_msk_configuration', { profile, region, configurationArn, revision }),
  listOperations: (profile: string, region: string, clusterArn: string) => invoke('list_msk_operations', { profile, region, clusterArn }),
};

// The Kafka commands, through a running MSK tunnel.
export const kafka = {
  overview: (tunnelId: string) => invoke('kafka_overview', { tunnelId }),
  brokerConfigs: (tunnelId: string, brokerId: number) => invoke('kafka_broker_configs', { tunnelId, brokerId }),
  listTopics: (tunnelId: string, includeInternal: boolean, force = false) =>
    cached(['kafka-topics', tunnelId, String(includeInternal)], () => invoke('kafka_list_topics', { tunnelId, includeInternal }), force),
  topicDetail: (tunnelId: string, topic: string) => invoke('kafka_topic_detail', { tunnelId, topic }),
  readMessages: (tunnelId: string, request: unknown) => invoke('kafka_read_messages', { tunnelId, request }),
  readMessage: (tunnelId: string, topic: string, partition: number, offset: number) => invoke('kafka_read_message', { tunnelId, topic, partition, offset }),
  keyPartition: (tunnelId: string, topic: string, key: string) => invoke('kafka_key_partition', { tunnelId, topic, key }),
  tailStart: (tunnelId: string, request: unknown) => invoke<string>('kafka_tail_start', { tunnelId, request }),
  tailStop: (tailId: string) => invoke('kafka_tail_stop', { tailId }),
  tailPause: (tailId: string, paused: boolean) => invoke('kafka_tail_pause', { tailId, paused }),
  listGroups: (tunnelId: string, force = false) => cached(['kafka-groups', tunnelId], () => invoke('kafka_list_groups', { tunnelId }), force),
  groupDetail: (tunnelId: string, groupId: string) => invoke('kafka_group_detail', { tunnelId, groupId }),
};

/** Why a cluster's topics cannot be listed: serverless, a version that names no major.minor, or one before 3.6. */
export function topicsUnavailableReason(cluster: { kind?: string; kafkaVersion?: string | null }): 'serverless' | 'unknownVersion' | 'oldKafka' {
  if (cluster.kind === 'serverless') return 'serverless';
  return /^(\d+)\.(\d+)/.test(cluster.kafkaVersion ?? '') ? 'oldKafka' : 'unknownVersion';
}

/** True for a provisioned cluster on Kafka 3.6 or later, which offers the topic API. */
export function mskSupportsTopicApi(cluster: { kind?: string; kafkaVersion?: string | null }): boolean {
  if (cluster.kind !== 'provisioned') return false;
  const m = /^(\d+)\.(\d+)/.exec(cluster.kafkaVersion ?? '');
  if (!m) return false;
  const major = Number(m[1]);
  const minor = Number(m[2]);
  return major > 3 || (major === 3 && minor >= 6);
}
