import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { msk } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'msk',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'MSK clusters',
  needsProfile: true,
  loadList: (p, r, f) => msk.listClusters(p, r, f),
  preload: (p, r) => msk.listClusters(p, r),
  extraProps: (links) => ({ onOpenTunnels: () => links.openService('tunnels') }),
};
