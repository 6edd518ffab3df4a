import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { rds } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'rds',
  module: pendingModule,
  hosting: 'tabs',
  region: 'picker',
  resourceText: 'PostgreSQL targets',
  needsProfile: true,
  loadList: (p, r, f) => rds.listTargets(p, r.trim(), f),
  preload: (p, r) => rds.listTargets(p, r.trim()),
  extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }),
};
