import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The CloudWatch Logs workspace's commands.

export const logs = {
  listGroups: (profile: string, region: string, filter: { prefix?: string | null; pattern?: string | null } | null = null, nextToken: string | null = null, force = false) => {
    const call = () => invoke('list_log_groups', { profile, region, prefix: filter?.prefix ?? null, pattern: filter?.pattern ?? null, nextToken });
    return !filter && !nextToken ? cached(['logs', profile, region], call, force) : call();
  },
  describeGroup: (profile: string, region: string, name: string) => invoke('describe_log_group', { profile, region, name }),
  listStreams: (profile: string, region: string, logGroup: string, prefix: string, nextToken: string | null = null) =>
    invoke('list_log_streams', { profile, region, logGroup, prefix: prefix || null, nextToken }),
  readStream: (profile: string, region: string, logGroup: string, logStream: string, options: Record<string, unknown> = {}) =>
    invoke('get_ecs_container_logs', {
      profile, region, logGroup, logStream,
      limit: 200, nextToken: null, startFromHead: false, startTime: null, endTime: null,
      ...options,
    }),
  search: (args: Record<string, unknown>) => invoke('search_lambda_logs', { ...args, subject: 'logs' }),
  startQuery: (profile: string, region: string, logGroupNames: string[], query: string, startTime: number, endTime: number, limit: number) =>
    invoke('start_logs_query', { profile, region, logGroupNames, query, startTime, endTime, limit }),
  queryResults: (profile: string, region: string, queryId: string) => invoke('get_logs_query_results', { profile, region, queryId }),
  stopQuery: (profile: string, region: string, queryId: string) => invoke('stop_logs_query', { profile, region, queryId }),
};
