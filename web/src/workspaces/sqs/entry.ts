import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { sqs } from './commands';

export const entry = regionalEntry('sqs', 'SQS queues', (p, r, f) => sqs.listQueues(p, r, f), {
  preload: (p, r) => sqs.queueDepths(p, r),
  module: lazy(() => import('./SqsWorkspace')) as WorkspaceModule,
});
