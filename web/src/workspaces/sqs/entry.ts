import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { sqs } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'sqs',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'SQS queues',
  needsProfile: true,
  loadList: (p, r, f) => sqs.listQueues(p, r, f),
  preload: (p, r) => sqs.queueDepths(p, r),
};
