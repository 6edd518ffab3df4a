import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { ecs } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'ecs',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'ECS clusters',
  needsProfile: true,
  loadList: (p, r, f) => ecs.listClusters(p, r, f),
  preload: (p, r) => ecs.listClusters(p, r),
  extraProps: (links) => ({ onOpenLogs: links.openLogs }),
};
