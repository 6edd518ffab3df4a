import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { cloudwatch } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'cloudwatch',
  module: pendingModule,
  hosting: 'tabs',
  region: 'picker',
  resourceText: 'CloudWatch dashboards',
  needsProfile: true,
  loadList: (p, r, f) => cloudwatch.listDashboards(p, r, f),
  extraProps: (links) => ({ profiles: links.profiles, focus: links.focus('cloudwatch'), pinFocus: links.focus('cloudwatchPin'), onOpenAlarm: links.openAlarm }),
};
