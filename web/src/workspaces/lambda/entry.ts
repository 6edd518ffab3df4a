import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { lambda } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'lambda',
  module: pendingModule,
  hosting: 'split',
  region: 'none',
  resourceText: 'Lambda functions',
  needsProfile: true,
  loadList: (p, _r, f) => lambda.listFunctions(p, f),
  preload: (p) => lambda.listFunctions(p),
};
