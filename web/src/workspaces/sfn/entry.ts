import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { sfn } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'sfn',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'State machines',
  needsProfile: true,
  loadList: (p, r, f) => sfn.listStateMachines(p, r, f),
  preload: (p, r) => sfn.listStateMachines(p, r),
};
