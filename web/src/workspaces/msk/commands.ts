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

/** True for a provisioned cluster on Kafka 3.6 or later, which offers the topic API. */
export function mskSupportsTopicApi(cluster: { kind?: string; kafkaVersion?: string | null }): boolean {
  if (cluster.kind !== 'provisioned') return false;
  const m = /^(\d+)\.(\d+)/.exec(cluster.kafkaVersion ?? '');
  if (!m) return false;
  const major = Number(m[1]);
  const minor = Number(m[2]);
  return major > 3 || (major === 3 && minor >= 6);
}
