import { invoke } from '../../bridge';
import { cached, invalidate } from '../../commands/cache';
import { shellQuote } from '../../lib/shellQuote';
import type { Ec2Action, InstanceList, InstanceSummary } from './ec2Model';
import { ec2MetricQueries } from './metricCharts';

// The EC2 workspace's commands, with the answers it reads from them.

/** The answer of `get_ec2_instance`: the summary fields and the detail (read by key in the views). */
export type InstanceDetail = InstanceSummary & Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

export interface ActionAnswer {
  previousState?: string | null;
  currentState?: string | null;
}

export interface ConsoleOutput {
  output: string;
  latest: boolean;
  timestamp: number | null;
}

export interface SsmSessionAnswer {
  opened: boolean;
  missing: { name: string; installUrl: string }[];
}

export const ec2 = {
  listInstances: (profile: string, region: string, force = false) =>
    cached(['ec2', profile, region], () => invoke<InstanceList>('list_ec2_instances', { profile, region }), force),
  getInstance: (profile: string, region: string, instance: string) => invoke<InstanceDetail>('get_ec2_instance', { profile, region, instance }),
  getConsoleOutput: (profile: string, region: string, instance: string) => invoke<ConsoleOutput>('get_ec2_console_output', { profile, region, instance }),
  getInstanceState: (profile: string, region: string, instance: string) => invoke<InstanceSummary>('get_ec2_instance_state', { profile, region, instance }),
  /** Reboot answers null; start, stop and hibernate answer the state change. The list cache is dropped afterwards. */
  async runAction(profile: string, region: string, instance: string, action: Ec2Action): Promise<ActionAnswer | null> {
    try {
      if (action === 'reboot') {
        await invoke('reboot_ec2_instance', { profile, region, instance });
        return null;
      }
      if (action === 'start') return await invoke<ActionAnswer>('start_ec2_instance', { profile, region, instance });
      return await invoke<ActionAnswer>('stop_ec2_instance', { profile, region, instance, hibernate: action === 'hibernate' });
    } finally {
      invalidate(['ec2', profile]);
    }
  },
  openSsmSession: (profile: string, region: string, instance: string) => invoke<SsmSessionAnswer>('open_ec2_ssm_session', { profile, region, instance }),
  getMetrics: (profile: string, region: string, instance: string, startMs: number, endMs: number) =>
    invoke('cloudwatch_get_metric_data', { request: { profile, region, startMs, endMs, queries: ec2MetricQueries(instance) } }),
};

/** The command line that opens a Session Manager shell on the instance, for the user to copy. */
export function ssmCommandLine(instance: string, profile: string, region: string): string {
  return `aws ssm start-session --target ${instance} --profile ${shellQuote(profile)} --region ${shellQuote(region)}`;
}
