import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The SQS workspace's commands.

interface QueueList {
  region?: string;
  queues?: { url?: string; queueUrl?: string }[];
}

export const sqs = {
  listQueues: (profile: string, region: string, force = false) => cached(['sqs', profile, region], () => invoke<QueueList>('list_sqs_queues', { profile, region }), force),
  getQueue: (profile: string, region: string, queueUrl: string) => invoke('get_sqs_queue', { profile, region, queueUrl }),
  async queueDepths(profile: string, region: string, force = false): Promise<unknown> {
    const list = (await sqs.listQueues(profile, region)) as QueueList;
    const queues = list?.queues ?? [];
    if (queues.length === 0) return [];
    const listRegion = list.region ?? region;
    const queueUrls = queues.map((q) => q.url ?? q.queueUrl).filter(Boolean);
    return cached(['sqs-depth', profile, listRegion], () => invoke('sqs_queue_depths', { profile, region: listRegion, queueUrls }), force);
  },
  receiveMessages: (profile: string, region: string, queueUrl: string, maxMessages: number, visibilityTimeout: number, waitSeconds: number, acknowledged: boolean) =>
    invoke('receive_sqs_messages', { profile, region, queueUrl, maxMessages, visibilityTimeout, waitSeconds, acknowledged }),
};
