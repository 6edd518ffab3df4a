import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { logs } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'logs',
  module: pendingModule,
  hosting: 'tabs',
  region: 'picker',
  resourceText: 'Log groups',
  needsProfile: true,
  loadList: (p, r, f) => logs.listGroups(p, r, null, null, f),
  preload: (p, r) => logs.listGroups(p, r),
  extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }),
};
