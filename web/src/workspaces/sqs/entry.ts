import { regionalEntry } from '../pending';
import { sqs } from './commands';

export const entry = regionalEntry('sqs', 'SQS queues', (p, r, f) => sqs.listQueues(p, r, f), { preload: (p, r) => sqs.queueDepths(p, r) });
