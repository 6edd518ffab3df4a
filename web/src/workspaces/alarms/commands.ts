import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The Alarms workspace's commands.

export const alarms = {
  listAlarms: (profile: string, region: string, force = false) =>
    cached(['cw-alarms', profile, region], () => invoke('cloudwatch_list_alarms', { profile, region }), force),
  alarmHistory: (profile: string, region: string, name: string) => invoke('cloudwatch_alarm_history', { profile, region, name }),
};
