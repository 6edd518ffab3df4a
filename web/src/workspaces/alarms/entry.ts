import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { alarms } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'alarms',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'CloudWatch alarms',
  needsProfile: true,
  loadList: (p, r, f) => alarms.listAlarms(p, r, f),
  extraProps: (links) => ({ focus: links.focus('alarms'), onOpenAlarm: links.openAlarm, onOpenSettings: links.openSettings }),
};
