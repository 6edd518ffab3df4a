import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { valkey } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'valkey',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'Valkey caches',
  needsProfile: true,
  loadList: (p, r, f) => valkey.listCaches(p, r, f),
  preload: (p, r) => valkey.listCaches(p, r),
  extraProps: (links) => ({ onOpenTunnels: () => links.openService('tunnels') }),
};
