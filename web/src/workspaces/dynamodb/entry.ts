import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { dynamodb } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'dynamodb',
  module: pendingModule,
  hosting: 'tabs',
  region: 'picker',
  resourceText: 'DynamoDB tables',
  needsProfile: true,
  loadList: (p, r, f) => dynamodb.listTables(p, r, null, f),
  preload: (p, r) => dynamodb.preload(p, r),
  extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }),
};
