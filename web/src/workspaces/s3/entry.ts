import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { s3 } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 's3',
  module: pendingModule,
  hosting: 'own',
  region: 'connection',
  resourceText: 'No bucket selected',
  needsProfile: true,
  loadList: (p) => s3.listProfileBuckets(p),
};
