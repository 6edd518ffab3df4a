import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { tunnels } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'tunnels',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'SSM tunnels',
  needsProfile: false,
  loadList: () => tunnels.listTunnels(),
};
