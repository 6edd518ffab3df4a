import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { alarms } from './commands';
import { alarmWatchTargets, firingCount, useAlarmWatchSettings, useAlarmWatchStatus } from '../../background/alarmWatch';

/** Firing alarms over every watched target; listening while the watch has a target at all. */
function useAlarmRailMarks(profiles: readonly string[]) {
  const settings = useAlarmWatchSettings();
  const status = useAlarmWatchStatus();
  return { live: alarmWatchTargets(settings, profiles).length > 0, badge: firingCount(status) };
}

export const entry: WorkspaceEntry = {
  id: 'alarms',
  module: lazy(() => import('./AlarmsWorkspace')) as WorkspaceModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'CloudWatch alarms',
  needsProfile: true,
  loadList: (p, r, f) => alarms.listAlarms(p, r, f),
  extraProps: (links) => ({ profiles: links.profiles, focus: links.focus('alarms'), onOpenAlarm: links.openAlarm, onOpenSettings: links.openSettings }),
  useRailMarks: useAlarmRailMarks,
};
