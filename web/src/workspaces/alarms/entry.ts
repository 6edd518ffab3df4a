import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { alarms } from './commands';

export const entry: WorkspaceEntry = {
  id: 'alarms',
  module: lazy(() => import('./AlarmsWorkspace')) as WorkspaceModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'CloudWatch alarms',
  needsProfile: true,
  loadList: (p, r, f) => alarms.listAlarms(p, r, f),
  extraProps: (links) => ({ profiles: links.profiles, focus: links.focus('alarms'), onOpenAlarm: links.openAlarm, onOpenSettings: links.openSettings }),
};
