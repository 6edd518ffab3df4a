import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { cloudwatch } from './commands';

export const entry: WorkspaceEntry = {
  id: 'cloudwatch',
  module: lazy(() => import('./CloudWatchWorkspace')) as WorkspaceModule,
  hosting: 'tabs',
  region: 'picker',
  resourceText: 'CloudWatch dashboards',
  needsProfile: true,
  loadList: (p, r, f) => cloudwatch.listDashboards(p, r, f),
  extraProps: (links) => ({ profiles: links.profiles, focus: links.focus('cloudwatch'), pinFocus: links.focus('cloudwatchPin'), onOpenAlarm: links.openAlarm }),
};
