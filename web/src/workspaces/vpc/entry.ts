import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { vpc } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'vpc',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'VPC flow logs',
  needsProfile: true,
  loadList: (p, r, f) => vpc.listFlowLogs(p, r, f),
  preload: (p, r) => vpc.listFlowLogs(p, r),
};
