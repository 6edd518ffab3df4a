import { invoke, listen } from '../bridge';
import { cached, invalidate } from './cache';
import { resourceSettings } from './resourceSettings';
import { readQueryTimeoutSeconds } from './resourceSettings';
import { runPool } from './runPool';

// Named wrappers around the program's AWS commands: argument names, caching and small conversions
// live here so every workspace calls a service the same way.

type P = string;
type R = string;

export const cloudwatch = {
  listDashboards: (profile: P, region: R, force = false) =>
    cached(['cw-dashboards', profile, region], () => invoke('cloudwatch_list_dashboards', { profile, region }), force),
  getDashboard: (profile: P, region: R, name: string, force = false) =>
    cached(['cw-dashboard', profile, region, name], () => invoke('cloudwatch_get_dashboard', { profile, region, name }), force),
  listMetrics: (profile: P, region: R, namespace = '', force = false, includeInactive = false) =>
    cached(
      ['cw-metrics', profile, region, namespace, includeInactive ? 'all' : 'active'],
      () => invoke('cloudwatch_list_metrics', { profile, region, namespace: namespace || null, includeInactive }),
      force,
      900,
    ),
  getMetricData: (profile: P, region: R, startMs: number, endMs: number, queries: unknown[]) =>
    invoke('cloudwatch_get_metric_data', { request: { profile, region, startMs, endMs, queries } }),
  listAlarms: (profile: P, region: R, force = false) =>
    cached(['cw-alarms', profile, region], () => invoke('cloudwatch_list_alarms', { profile, region }), force),
  alarmHistory: (profile: P, region: R, name: string) => invoke('cloudwatch_alarm_history', { profile, region, name }),
};

export const loadBalancers = {
  listLoadBalancers: (profile: P, region: R, force = false) =>
    cached(['alb', profile, region], () => invoke('list_load_balancers', { profile, region }), force),
  async getInsights(profile: P, region: R, arn: string, startMs: number, endMs: number, onProgress?: (p: unknown) => void) {
    const requestId = crypto.randomUUID();
    let unlisten: (() => void) | null = null;
    if (onProgress) {
      unlisten = await listen<{ requestId?: string }>('alb-log-progress', (e) => {
        if (e.payload?.requestId === requestId) onProgress(e.payload);
      });
    }
    try {
      return await invoke('get_alb_log_insights', { profile, region, arn, startMs, endMs, requestId });
    } finally {
      unlisten?.();
    }
  },
};

export const dynamodb = {
  listTables: (profile: P, region: R, nextTable: string | null = null, force = false) =>
    cached(['dynamodb', profile, region, nextTable ?? ''], () => invoke('list_dynamodb_tables', { profile, region, nextTable }), force),
  describeTable: (profile: P, region: R, table: string, force = false) =>
    cached(['dynamodb-table', profile, region, table], () => invoke('describe_dynamodb_table', { profile, region, table }), force, 3600),
  prefetchTables: (profile: P, region: R, tables: readonly string[]) => runPool(tables, 4, (t) => dynamodb.describeTable(profile, region, t)),
  readItems: (profile: P, region: R, request: unknown) => invoke('read_dynamodb_items', { profile, region, request }),
};

export type Ec2Action = 'start' | 'stop' | 'hibernate' | 'reboot';

export const ec2 = {
  listInstances: (profile: P, region: R, force = false) =>
    cached(['ec2', profile, region], () => invoke('list_ec2_instances', { profile, region }), force),
  getInstance: (profile: P, region: R, instance: string) => invoke('get_ec2_instance', { profile, region, instance }),
  getConsoleOutput: (profile: P, region: R, instance: string) => invoke('get_ec2_console_output', { profile, region, instance }),
  getInstanceState: (profile: P, region: R, instance: string) => invoke('get_ec2_instance_state', { profile, region, instance }),
  async runAction(profile: P, region: R, instance: string, action: Ec2Action) {
    try {
      if (action === 'reboot') {
        await invoke('reboot_ec2_instance', { profile, region, instance });
        return null;
      }
      if (action === 'start') return await invoke('start_ec2_instance', { profile, region, instance });
      return await invoke('stop_ec2_instance', { profile, region, instance, hibernate: action === 'hibernate' });
    } finally {
      invalidate(['ec2', profile]);
    }
  },
  openSsmSession: (profile: P, region: R, instance: string) => invoke('open_ec2_ssm_session', { profile, region, instance }),
  getMetrics: (profile: P, region: R, instance: string, startMs: number, endMs: number, queries: unknown[]) =>
    cloudwatch.getMetricData(profile, region, startMs, endMs, queries.map((q) => ({ ...(q as object), instance }))),
};

export const ecs = {
  listClusters: (profile: P, region: R, force = false) => cached(['ecs', profile, region], () => invoke('list_ecs_clusters', { profile, region }), force),
  listServices: (profile: P, region: R, cluster: string, force = false) =>
    cached(['ecs-services', profile, region, cluster], () => invoke('list_ecs_services', { profile, region, cluster }), force),
  getService: (profile: P, region: R, cluster: string, service: string) => invoke('get_ecs_service', { profile, region, cluster, service }),
  listTasks: (profile: P, region: R, cluster: string, service: string, desiredStatus: string, maxTasks = 100) =>
    invoke('list_ecs_tasks', { profile, region, cluster, service, desiredStatus, maxTasks }),
  getTaskDefinition: (profile: P, region: R, taskDefinition: string) => invoke('get_ecs_task_definition', { profile, region, taskDefinition }),
  getServiceMetrics: (profile: P, region: R, cluster: string, service: string, hours: number) =>
    invoke('get_ecs_service_metrics', { profile, region, cluster, service, hours }),
  getContainerLogs: (profile: P, region: R, logGroup: string, logStream: string, limit = 200, nextToken: string | null = null) =>
    invoke('get_ecs_container_logs', { profile, region, logGroup, logStream, limit, nextToken }),
  getTaskDefinitionDocument: (profile: P, region: R, taskDefinition: string) =>
    invoke('get_ecs_task_definition_document', { profile, region, taskDefinition }),
  listTaskDefinitionRevisions: (profile: P, region: R, family: string) => invoke('list_ecs_task_definition_revisions', { profile, region, family }),
  getNetworkMap: (profile: P, region: R, cluster: string, service: string, rangeMinutes: number) =>
    invoke('get_ecs_network_map', { profile, region, cluster, service, rangeMinutes }),
  registerTaskDefinition: (profile: P, region: R, document: unknown) => invoke('register_ecs_task_definition', { profile, region, document }),
  updateService: (profile: P, region: R, cluster: string, service: string, taskDefinition: string) =>
    invoke('update_ecs_service', { profile, region, cluster, service, taskDefinition }),
};

export const lambda = {
  listFunctions: (profile: P, force = false) => cached(['lambda', profile], () => invoke('list_lambda_functions', { profile }), force),
  getMetrics: (args: Record<string, unknown>) => invoke('get_lambda_metrics', args),
  getColdStarts: (args: Record<string, unknown>) => invoke('get_lambda_cold_starts', args),
  searchLogs: (args: Record<string, unknown>) => invoke('search_lambda_logs', args),
  getFunctionSummaries: (args: Record<string, unknown>) => invoke('get_lambda_function_summaries', args),
};

export const logs = {
  listGroups: (profile: P, region: R, filter: { prefix?: string | null; pattern?: string | null } | null = null, nextToken: string | null = null, force = false) => {
    const call = () => invoke('list_log_groups', { profile, region, prefix: filter?.prefix ?? null, pattern: filter?.pattern ?? null, nextToken });
    return !filter && !nextToken ? cached(['logs', profile, region], call, force) : call();
  },
  describeGroup: (profile: P, region: R, name: string) => invoke('describe_log_group', { profile, region, name }),
  listStreams: (profile: P, region: R, logGroup: string, prefix: string, nextToken: string | null = null) =>
    invoke('list_log_streams', { profile, region, logGroup, prefix: prefix || null, nextToken }),
  readStream: (profile: P, region: R, logGroup: string, logStream: string, options: Record<string, unknown> = {}) =>
    invoke('get_ecs_container_logs', {
      profile, region, logGroup, logStream,
      limit: 200, nextToken: null, startFromHead: false, startTime: null, endTime: null,
      ...options,
    }),
  search: (args: Record<string, unknown>) => invoke('search_lambda_logs', { ...args, subject: 'logs' }),
  startQuery: (profile: P, region: R, logGroupNames: string[], query: string, startTime: number, endTime: number, limit: number) =>
    invoke('start_logs_query', { profile, region, logGroupNames, query, startTime, endTime, limit }),
  queryResults: (profile: P, region: R, queryId: string) => invoke('get_logs_query_results', { profile, region, queryId }),
  stopQuery: (profile: P, region: R, queryId: string) => invoke('stop_logs_query', { profile, region, queryId }),
};

export const msk = {
  listClusters: (profile: P, region: R, force = false) => cached(['msk', profile, region], () => invoke('list_msk_clusters', { profile, region }), force),
  describeCluster: (profile: P, region: R, clusterArn: string) => invoke('describe_msk_cluster', { profile, region, clusterArn }),
  listTopics: (profile: P, region: R, clusterArn: string, force = false) =>
    cached(['msk-topics', profile, region, clusterArn], () => invoke('list_msk_topics', { profile, region, clusterArn }), force),
  describeTopic: (profile: P, region: R, clusterArn: string, topic: string) => invoke('describe_msk_topic', { profile, region, clusterArn, topic }),
  getConfiguration: (profile: P, region: R, configurationArn: string, revision: number) =>
    invoke('get_msk_configuration', { profile, region, configurationArn, revision }),
  listOperations: (profile: P, region: R, clusterArn: string) => invoke('list_msk_operations', { profile, region, clusterArn }),
};

export const rds = {
  listTargets: (profile: P, region: R, force = false) => cached(['rds', profile, region], () => invoke('list_rds_targets', { profile, region }), force),
};

export interface CatalogEntry {
  name: string;
  kind: string;
  dataType?: string;
}

export const postgres = {
  connect: (request: unknown) => invoke('rds_connect', { request }),
  savedConnections: () => invoke('rds_connections_list'),
  deleteConnection: (id: string) => invoke('rds_connection_delete', { id }),
  getDraft: (targetKey: string) => invoke('rds_draft_get', { targetKey }),
  saveDraft: (targetKey: string, sql: string) => invoke('rds_draft_save', { targetKey, sql }),
  history: (targetKey: string) => invoke('rds_history_list', { targetKey }),
  close: (sessionId: string) => invoke('postgres_close', { sessionId }),
  ping: (sessionId: string) => invoke('postgres_ping', { sessionId }),
  introspect: (sessionId: string) => invoke('postgres_introspect', { sessionId }),
  cancel: (sessionId: string) => invoke('postgres_cancel', { sessionId }),
  transactionState: (sessionId: string) => invoke('postgres_transaction_state', { sessionId }),
  query: (sessionId: string, sql: string, cursorOffset: number, recordHistory = true, explain: unknown = null) =>
    invoke('postgres_query', { sessionId, sql, cursorOffset, recordHistory, explain, timeoutSeconds: readQueryTimeoutSeconds() }),
  savedIntrospection: (targetKey: string, database: string) => invoke('rds_introspection_get', { targetKey, database }),
  objectSource: (sessionId: string, object: unknown) => invoke('postgres_object_source', { sessionId, object }),
  transaction: (sessionId: string, action: string) => invoke('postgres_transaction', { sessionId, action }),
  async catalog(sessionId: string, kind: string, schema: string | null, table: string | null): Promise<CatalogEntry[]> {
    const answer = (await invoke('postgres_catalog', { sessionId, kind, schema, table })) as { columns: string[]; rows: unknown[][] };
    return catalogEntries(kind, answer);
  },
};

export function catalogEntries(kind: string, answer: { columns: string[]; rows: unknown[][] }): CatalogEntry[] {
  const nameAt = answer.columns.indexOf('name');
  const kindAt = answer.columns.indexOf('kind');
  const typeAt = answer.columns.indexOf('data_type');
  if (nameAt < 0) throw new Error('Catalog response is missing object names.');
  const fixed: Record<string, string> = { databases: 'database', schemas: 'schema', columns: 'column' };
  return answer.rows
    .filter((row) => typeof row[nameAt] === 'string' && row[nameAt] !== '')
    .map((row) => {
      const entry: CatalogEntry = {
        name: row[nameAt] as string,
        kind: fixed[kind] ?? (kindAt >= 0 && row[kindAt] === 'VIEW' ? 'view' : 'table'),
      };
      if (typeAt >= 0) entry.dataType = row[typeAt] as string;
      return entry;
    });
}

export const sfn = {
  listStateMachines: (profile: P, region: R, force = false) =>
    cached(['sfn', profile, region], () => invoke('list_state_machines', { profile, region }), force),
  describeStateMachine: (profile: P, region: R, arn: string) => invoke('describe_state_machine', { profile, region, arn }),
  listExecutions: (profile: P, region: R, arn: string, status: string | null, limit: number, nextToken: string | null = null) =>
    invoke('list_sfn_executions', { profile, region, arn, status, limit, nextToken }),
  describeExecution: (profile: P, region: R, arn: string) => invoke('describe_sfn_execution', { profile, region, arn }),
  getHistory: (profile: P, region: R, arn: string) => invoke('get_sfn_execution_history', { profile, region, arn }),
  redriveExecution: (profile: P, region: R, arn: string) => invoke('redrive_sfn_execution', { profile, region, arn }),
  startExecution: (profile: P, region: R, arn: string, name: string | null, input: string) => invoke('start_sfn_execution', { profile, region, arn, name, input }),
  stopExecution: (profile: P, region: R, arn: string, cause: string | null) => invoke('stop_sfn_execution', { profile, region, arn, cause }),
};

interface QueueList {
  region?: string;
  queues?: { url?: string; queueUrl?: string }[];
}

export const sqs = {
  listQueues: (profile: P, region: R, force = false) => cached(['sqs', profile, region], () => invoke<QueueList>('list_sqs_queues', { profile, region }), force),
  getQueue: (profile: P, region: R, queueUrl: string) => invoke('get_sqs_queue', { profile, region, queueUrl }),
  async queueDepths(profile: P, region: R, force = false): Promise<unknown> {
    const list = (await sqs.listQueues(profile, region)) as QueueList;
    const queues = list?.queues ?? [];
    if (queues.length === 0) return [];
    const listRegion = list.region ?? region;
    const queueUrls = queues.map((q) => q.url ?? q.queueUrl).filter(Boolean);
    return cached(['sqs-depth', profile, listRegion], () => invoke('sqs_queue_depths', { profile, region: listRegion, queueUrls }), force);
  },
  receiveMessages: (profile: P, region: R, queueUrl: string, maxMessages: number, visibilityTimeout: number, waitSeconds: number, acknowledged: boolean) =>
    invoke('receive_sqs_messages', { profile, region, queueUrl, maxMessages, visibilityTimeout, waitSeconds, acknowledged }),
};

export const valkey = {
  listCaches: (profile: P, region: R, force = false) => cached(['valkey', profile, region], () => invoke('list_valkey_caches', { profile, region }), force),
  describeCache: (profile: P, region: R, id: string, kind: string) => invoke('describe_valkey_cache', { profile, region, id, kind }),
  listUsers: (profile: P, region: R, userGroupIds: string[], force = false) =>
    cached(['valkey-users', profile, region, ...userGroupIds], () => invoke('list_valkey_users', { profile, region, userGroupIds }), force, 300),
};

export const vpc = {
  listFlowLogs: (profile: P, region: R, force = false) => cached(['vpc', profile, region], () => invoke('list_vpc_flow_logs', { profile, region }), force),
  listNetworkInterfaces: (profile: P, region: R, vpcId: string, force = false) =>
    cached(['vpc-interfaces', profile, region, vpcId], () => invoke('list_vpc_network_interfaces', { profile, region, vpcId }), force),
  startQuery: (profile: P, region: R, request: unknown) => invoke('start_vpc_flow_query', { profile, region, request }),
  getQueryResults: (profile: P, region: R, queryId: string) => invoke('get_vpc_flow_query_results', { profile, region, queryId }),
  stopQuery: (profile: P, region: R, queryId: string) => invoke('stop_vpc_flow_query', { profile, region, queryId }),
};

/** Starts the resource-list loads of the visible workspaces in the background; failures are ignored. */
export function preload(profile: string, region: string, hidden: readonly string[]): void {
  if (!profile.trim() || !resourceSettings().preload) return;
  const skip = new Set(hidden);
  const run = (id: string, load: () => Promise<unknown>) => {
    if (!skip.has(id)) load().catch(() => {});
  };
  run('lambda', () => lambda.listFunctions(profile));
  run('sfn', () => sfn.listStateMachines(profile, region));
  run('ecs', () => ecs.listClusters(profile, region));
  run('ec2', () => ec2.listInstances(profile, region));
  run('alb', () => loadBalancers.listLoadBalancers(profile, region));
  run('rds', () => rds.listTargets(profile, region.trim()));
  run('msk', () => msk.listClusters(profile, region));
  run('valkey', () => valkey.listCaches(profile, region));
  run('logs', () => logs.listGroups(profile, region));
  run('dynamodb', async () => {
    const answer = (await dynamodb.listTables(profile, region)) as { tables?: (string | { name?: string })[]; region?: string };
    const names = (answer?.tables ?? []).map((t) => (typeof t === 'string' ? t : t.name ?? '')).filter(Boolean);
    await dynamodb.prefetchTables(profile, answer?.region ?? region, names);
  });
  run('sqs', () => sqs.queueDepths(profile, region));
  run('vpc', () => vpc.listFlowLogs(profile, region));
}
