import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The Step Functions workspace's commands.

export const sfn = {
  listStateMachines: (profile: string, region: string, force = false) =>
    cached(['sfn', profile, region], () => invoke('list_state_machines', { profile, region }), force),
  describeStateMachine: (profile: string, region: string, arn: string) => invoke('describe_state_machine', { profile, region, arn }),
  listExecutions: (profile: string, region: string, arn: string, status: string | null, limit: number, nextToken: string | null = null) =>
    invoke('list_sfn_executions', { profile, region, arn, status, limit, nextToken }),
  describeExecution: (profile: string, region: string, arn: string) => invoke('describe_sfn_execution', { profile, region, arn }),
  getHistory: (profile: string, region: string, arn: string) => invoke('get_sfn_execution_history', { profile, region, arn }),
  redriveExecution: (profile: string, region: string, arn: string) => invoke('redrive_sfn_execution', { profile, region, arn }),
  startExecution: (profile: string, region: string, arn: string, name: string | null, input: string) => invoke('start_sfn_execution', { profile, region, arn, name, input }),
  stopExecution: (profile: string, region: string, arn: string, cause: string | null) => invoke('stop_sfn_execution', { profile, region, arn, cause }),
  // The logs of a state: a log group search, or an ECS task's container streams.
  searchLogs: (args: { profile: string; region: string; logGroup: string; startTime: number; endTime: number; limit: number; filterPattern?: string }) =>
    invoke('search_lambda_logs', args),
  taskDefinition: (profile: string, region: string, taskDefinition: string) => invoke('get_ecs_task_definition', { profile, region, taskDefinition }),
  containerLogs: (profile: string, region: string, logGroup: string, logStream: string, limit: number) =>
    invoke('get_ecs_container_logs', { profile, region, logGroup, logStream, limit, nextToken: null }),
};
