import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { secrets } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'secrets',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'SOPS secrets',
  needsProfile: false,
  loadList: () => secrets.loadRegistry(),
  extraProps: (links) => ({ profiles: links.profiles }),
};
